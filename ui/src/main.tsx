// The application script: the embedded build that the boot loader imports after its style sheet.

import "./styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "@/app/App";
import { ToastProvider } from "@/components/ui/toast";
import { markOtaBooted } from "@/boot/staged-bundle";
import { NavigationProvider } from "@/lib/navigation";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error('The page has no element with id "root"');

createRoot(rootElement).render(
  <StrictMode>
    <NavigationProvider>
      <ToastProvider>
        <App />
      </ToastProvider>
    </NavigationProvider>
  </StrictMode>,
);

// Last statement: this bundle ran to its end. Nothing waits for it and it never rejects.
void markOtaBooted();
