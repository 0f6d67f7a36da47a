import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "@/app/app-shell";
import { ToastProvider } from "@/components/ui/toast";
import type { AuthContextValue } from "@/features/auth/auth-provider";
import type { User } from "@/features/auth/types";
import type { FolderWatchSettings } from "@/features/folder-watch/types";
import { useFolderWatch } from "@/features/folder-watch/use-folder-watch";
import { NavigationProvider, type Screen } from "@/lib/navigation";
import { installFakeBridge } from "@/test/fake-bridge";

const auth = vi.hoisted(() => ({ current: {} as AuthContextValue }));
vi.mock("@/features/auth/auth-provider", () => ({ useAuth: () => auth.current }));

const api = vi.hoisted(() => ({ listBatches: vi.fn(async () => []) }));
vi.mock("@/app/services", () => ({ invoiceImportsApi: api }));

// The real watch, recorded, so that its arguments and its passes can both be checked.
vi.mock("@/features/folder-watch/use-folder-watch", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/features/folder-watch/use-folder-watch")>();
  return { useFolderWatch: vi.fn(real.useFolderWatch) };
});

vi.mock("@/features/review/review-screen", () => ({
  ReviewScreen: () => <p>Review of the batch</p>,
}));

const saved = vi.hoisted(() => ({ next: null as unknown }));
vi.mock("@/features/settings/settings-screen", () => ({
  SettingsScreen: (props: {
    settings: unknown;
    watchState: unknown;
    onSave: (settings: never) => void;
  }) => (
    <div>
      <output aria-label="settings given">{JSON.stringify(props.settings)}</output>
      <output aria-label="watch state given">{JSON.stringify(props.watchState)}</output>
      <button type="button" onClick={() => props.onSave(saved.next as never)}>
        Save stub
      </button>
    </div>
  ),
}));

const SETTINGS_KEY = "invoice_import_folder_watch_settings";

const user: User = {
  id: "u1",
  email: "zoe.marlowe@brindlewharf.test",
  firstName: "Zoë",
  lastName: "Marlowe",
  role: "Manager",
  locationId: "l1",
  locationName: null,
  accountId: null,
  accountName: null,
};

function settings(fields: Partial<FolderWatchSettings> = {}): FolderWatchSettings {
  return {
    enabled: true,
    inboxFolder: "/home/zoe/inbox",
    processedFolder: "/home/zoe/processed",
    failedFolder: "/home/zoe/failed",
    pollIntervalSeconds: 10,
    autoCommit: false,
    autoCommitSupplierConfidence: 0.9,
    ...fields,
  };
}

function signedIn(isSignedIn: boolean) {
  auth.current = {
    ...auth.current,
    isLoading: false,
    isAuthenticated: isSignedIn,
    user: isSignedIn ? user : null,
  };
}

/** The host's inbox listing, answered when the test says. */
function fakeInbox() {
  const answers: ((entries: unknown[]) => void)[] = [];
  const bridge = installFakeBridge((cmd) => {
    if (cmd !== "fs.read_dir") throw `Command ${cmd} not found`;
    return new Promise((resolve) => answers.push(resolve));
  });
  return {
    listings: () => bridge.calls.filter((call) => call.cmd === "fs.read_dir").length,
    answer: (entries: unknown[] = []) => act(async () => answers.shift()?.(entries)),
  };
}

function renderShell(initialScreen: Screen = "batches") {
  const tree = () => (
    <NavigationProvider initialScreen={initialScreen}>
      <ToastProvider>
        <AppShell />
      </ToastProvider>
    </NavigationProvider>
  );
  const view = render(tree());
  return { ...view, rerenderShell: () => view.rerender(tree()) };
}

const watchBox = () => screen.getByText(/^Watch: /).parentElement?.textContent;
const link = (name: string) => screen.getByRole("button", { name });
const watchCalls = () => vi.mocked(useFolderWatch).mock.calls;
const lastWatchSettings = () => watchCalls().at(-1)?.[0];

beforeEach(() => {
  window.localStorage.clear();
  api.listBatches.mockClear();
  vi.mocked(useFolderWatch).mockClear();
  auth.current = {
    user,
    isLoading: false,
    isAuthenticated: true,
    login: vi.fn(async () => undefined),
    logout: vi.fn(async () => undefined),
  };
});

describe("AppShell routing", () => {
  it("shows only the start-up view while the stored session is checked, with the watch off", () => {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings()));
    const inbox = fakeInbox();
    auth.current = { ...auth.current, isLoading: true, isAuthenticated: false, user: null };
    renderShell("login");
    expect(screen.getByText("Starting invoice import")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Sign in" })).toBeNull();
    expect(screen.queryByRole("complementary")).toBeNull();
    expect(lastWatchSettings()).toEqual(settings({ enabled: false }));
    expect(inbox.listings()).toBe(0);
  });

  it.each([
    ["nobody is signed in", false, "batches"],
    ["the screen is still the sign-in screen", true, "login"],
  ] as const)("shows the sign-in screen alone while %s", (_, isSignedIn, initialScreen) => {
    signedIn(isSignedIn);
    renderShell(initialScreen);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(screen.queryByRole("complementary")).toBeNull();
  });

  it.each([
    ["batches", "Batches", "Invoice batches"],
    ["review", "Batches", "Review of the batch"],
    ["settings", "Settings", "Save stub"],
  ] as const)("on %s marks %s active beside its screen", (initialScreen, activeLink, shown) => {
    renderShell(initialScreen);
    expect(screen.getByText(shown)).toBeTruthy();
    const marks = ["Batches", "Settings"].map((name) => link(name).getAttribute("aria-current"));
    expect(marks).toEqual(
      ["Batches", "Settings"].map((name) => (name === activeLink ? "page" : null)),
    );
  });

  it("shows the user's e-mail, the bundle's version and switches screens from the sidebar", async () => {
    renderShell();
    const sidebar = screen.getByRole("complementary");
    expect(sidebar.textContent).toContain("Invoice Import");
    expect(sidebar.textContent).toContain("zoe.marlowe@brindlewharf.test");
    expect(screen.getByText("v1.15.0")).toBeTruthy();

    await userEvent.click(link("Settings"));
    expect(screen.getByText("Save stub")).toBeTruthy();
    await userEvent.click(link("Batches"));
    expect(screen.getByRole("heading", { name: "Invoice batches" })).toBeTruthy();
  });

  it("a screen change puts the focus on the new screen's heading, or on the main area without one", async () => {
    const { rerenderShell } = renderShell("settings");
    await userEvent.click(link("Batches"));
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: "Invoice batches" }));

    signedIn(false);
    rerenderShell();
    expect(document.activeElement).toBe(
      screen.getByRole("heading", { name: "Brindlewharf Invoice Import" }),
    );

    signedIn(true);
    rerenderShell();
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: "Invoice batches" }));

    // The stand-in settings screen shows no heading.
    await userEvent.click(link("Settings"));
    expect(document.activeElement).toBe(screen.getByRole("main"));
  });

  it("starts sign-out from the sidebar", async () => {
    renderShell();
    await userEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(auth.current.logout).toHaveBeenCalledOnce();
  });
});

describe("AppShell folder watch", () => {
  it.each([
    ["on", settings({ processedFolder: "" })],
    ["off", settings({ enabled: false })],
  ])("shows the saved switch %s and Idle while no pass can run", (word, stored) => {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(stored));
    const inbox = fakeInbox();
    renderShell();
    expect(watchBox()).toBe(`Watch: ${word}Idle`);
    expect(inbox.listings()).toBe(0);
  });

  it("reads Checking inbox during a pass, then its summary; re-renders start no pass", async () => {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings()));
    const inbox = fakeInbox();
    const { rerenderShell } = renderShell();
    expect(watchBox()).toBe("Watch: onChecking inbox");
    await inbox.answer([]);
    expect(watchBox()).toBe("Watch: onInbox checked.");

    await userEvent.click(link("Settings"));
    await userEvent.click(link("Batches"));
    rerenderShell();
    expect(inbox.listings()).toBe(1);
    const [firstSettings, firstOnImported] = watchCalls()[0] ?? [];
    expect(firstSettings).toEqual(settings());
    for (const [givenSettings, onImported] of watchCalls()) {
      expect(givenSettings).toBe(firstSettings);
      expect(onImported).toBe(firstOnImported);
    }
  });

  it("starts the watch when a user signs in and stops it at sign-out", async () => {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings()));
    const inbox = fakeInbox();
    signedIn(false);
    const { rerenderShell } = renderShell("login");
    expect(inbox.listings()).toBe(0);

    signedIn(true);
    rerenderShell();
    expect(lastWatchSettings()).toEqual(settings());
    expect(inbox.listings()).toBe(1);
    await inbox.answer([]);

    signedIn(false);
    rerenderShell();
    expect(lastWatchSettings()).toEqual(settings({ enabled: false }));
  });

  it("reloads a shown batches list each time the watch has imported an invoice", async () => {
    renderShell();
    await screen.findByText("No invoice batches yet.");
    const onImported = watchCalls()[0]?.[1];
    act(() => onImported?.("b-1"));
    act(() => onImported?.("b-2"));
    expect(api.listBatches).toHaveBeenCalledTimes(3);
  });

  it("gives the settings screen the settings and the watch's state, and takes the saved record", async () => {
    const inbox = fakeInbox();
    renderShell("settings");
    expect(JSON.parse(screen.getByLabelText("settings given").textContent ?? "")).toEqual(
      settings({ enabled: false, inboxFolder: "", processedFolder: "", failedFolder: "" }),
    );
    expect(JSON.parse(screen.getByLabelText("watch state given").textContent ?? "")).toEqual({
      processing: false,
      lastMessage: "",
      lastError: "",
    });
    expect(watchBox()).toBe("Watch: offIdle");

    saved.next = settings();
    await userEvent.click(screen.getByRole("button", { name: "Save stub" }));
    expect(lastWatchSettings()).toBe(saved.next);
    expect(watchBox()).toBe("Watch: onChecking inbox");
    expect(inbox.listings()).toBe(1);
    await inbox.answer([]);
  });
});
