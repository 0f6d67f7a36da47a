// The application script: the embedded build that the boot loader imports after its style sheet.

import "./styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppProviders } from "@/app/app-providers";
import { AppShell } from "@/app/app-shell";
import { rememberPageBackground } from "@/app/page-background";
import { markOtaBooted } from "@/boot/staged-bundle";
import { UpdateBanner } from "@/features/updates/update-banner";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error('The page has no element with id "root"');

// The style sheet applies by now; nothing waits for the host to store the colour.
void rememberPageBackground();

createRoot(rootElement).render(
  <StrictMode>
    <AppProviders>
      <AppShell />
      <UpdateBanner />
    </AppProviders>
  </StrictMode>,
);

// Last statement: this bundle ran to its end. Nothing waits for it and it never rejects.
void markOtaBooted();
