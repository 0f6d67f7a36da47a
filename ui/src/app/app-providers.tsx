import type { ReactNode } from "react";
import { ToastProvider } from "@/components/ui/toast";
import { AuthProvider } from "@/features/auth/auth-provider";
import { NavigationProvider } from "@/lib/navigation";

/**
 * The page's three contexts. The order is fixed: `AuthProvider` navigates, so it sits inside
 * `NavigationProvider`; it cannot show toasts itself, while everything inside can use all three.
 */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <NavigationProvider>
      <AuthProvider>
        <ToastProvider>{children}</ToastProvider>
      </AuthProvider>
    </NavigationProvider>
  );
}
