import { FileText, LoaderCircle, LogOut, Settings } from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";
import { bundleVersion } from "@/boot/version";
import { Button } from "@/components/ui/button";
import { SidebarLink } from "@/app/sidebar-link";
import { useAuth } from "@/features/auth/auth-provider";
import { LoginScreen } from "@/features/auth/login-screen";
import { BatchesScreen } from "@/features/batches/batches-screen";
import { loadFolderWatchSettings } from "@/features/folder-watch/settings-storage";
import { watchStatusLine } from "@/features/folder-watch/status-line";
import type { FolderWatchSettings } from "@/features/folder-watch/types";
import { useFolderWatch } from "@/features/folder-watch/use-folder-watch";
import { ReviewScreen } from "@/features/review/review-screen";
import { SettingsScreen } from "@/features/settings/settings-screen";
import { useFocusLanding } from "@/lib/focus-landing";
import { useNavigation } from "@/lib/navigation";

/** The application frame: start-up view, sign-in, or the sidebar beside the current screen. */
export function AppShell() {
  const { screen, params, navigate } = useNavigation();
  const { isLoading, isAuthenticated, user, logout } = useAuth();
  const [settings, setSettings] = useState<FolderWatchSettings>(loadFolderWatchSettings);
  const [refreshSignal, setRefreshSignal] = useState(0);

  // The watch runs only for a signed-in user. The record changes only when the settings or the
  // sign-in state do, since every new record restarts the watch with a pass.
  const isSignedIn = isAuthenticated && !isLoading;
  const effectiveSettings = useMemo(
    () => (isSignedIn ? settings : { ...settings, enabled: false }),
    [settings, isSignedIn],
  );
  const onImported = useCallback(() => setRefreshSignal((signal) => signal + 1), []);
  const watchState = useFolderWatch(effectiveSettings, onImported);

  const showsSignIn = !isAuthenticated || screen === "login";
  const shownScreen = isLoading
    ? "start-up"
    : showsSignIn
      ? "login"
      : `${screen}:${params.id ?? ""}`;
  const mainArea = useRef<HTMLElement>(null);
  useFocusLanding(shownScreen, mainArea);

  if (isLoading) {
    return (
      <div className="flex h-screen items-center justify-center text-muted-foreground">
        <LoaderCircle className="mr-2 animate-spin" />
        Starting invoice import
      </div>
    );
  }
  if (showsSignIn) return <LoginScreen />;

  return (
    <div className="flex h-screen bg-background text-foreground">
      <aside className="flex w-64 shrink-0 flex-col border-r bg-muted/20">
        <div className="border-b p-4">
          <div className="text-sm font-semibold">Invoice Import</div>
          <div className="mt-1 truncate text-xs text-muted-foreground">{user?.email}</div>
        </div>
        <nav className="flex flex-1 flex-col gap-1 p-3">
          <SidebarLink
            active={screen === "batches" || screen === "review"}
            onClick={() => navigate("batches")}
          >
            <FileText />
            Batches
          </SidebarLink>
          <SidebarLink active={screen === "settings"} onClick={() => navigate("settings")}>
            <Settings />
            Settings
          </SidebarLink>
        </nav>
        <div className="flex flex-col gap-3 border-t p-3">
          <div className="rounded-md bg-background px-3 py-2 text-xs text-muted-foreground">
            <div>Watch: {settings.enabled ? "on" : "off"}</div>
            <div>{watchStatusLine(watchState)}</div>
          </div>
          <Button
            type="button"
            variant="outline"
            className="w-full justify-start"
            onClick={() => void logout()}
          >
            <LogOut />
            Sign out
          </Button>
          <div className="px-1 text-xs text-muted-foreground">v{bundleVersion}</div>
        </div>
      </aside>
      {/* Holds the focus after a screen change until the new screen shows its heading. */}
      <main ref={mainArea} tabIndex={-1} className="min-w-0 flex-1 outline-none">
        {screen === "batches" && <BatchesScreen refreshSignal={refreshSignal} />}
        {screen === "review" && <ReviewScreen />}
        {screen === "settings" && (
          <SettingsScreen settings={settings} watchState={watchState} onSave={setSettings} />
        )}
      </main>
    </div>
  );
}
