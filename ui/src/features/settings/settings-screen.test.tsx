import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { DEFAULT_FOLDER_WATCH_SETTINGS } from "@/features/folder-watch/settings";
import type { FolderWatchSettings, FolderWatchState } from "@/features/folder-watch/types";
import { SettingsScreen } from "@/features/settings/settings-screen";
import { installFakeBridge } from "@/test/fake-bridge";

const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock("@/components/ui/toast", () => ({ useToast: () => toast }));

const KEY = "invoice_import_folder_watch_settings";
const IDLE: FolderWatchState = { processing: false, lastMessage: "", lastError: "" };

/** Holds the settings as the shell does: a save makes the saved record the current one. */
function Shell({
  initial,
  onSave,
}: {
  initial: FolderWatchSettings;
  onSave: (s: FolderWatchSettings) => void;
}) {
  const [settings, setSettings] = useState(initial);
  return (
    <SettingsScreen
      settings={settings}
      watchState={IDLE}
      onSave={(saved) => {
        onSave(saved);
        setSettings(saved);
      }}
    />
  );
}

function renderScreen(initial: FolderWatchSettings = DEFAULT_FOLDER_WATCH_SETTINGS) {
  const onSave = vi.fn();
  const user = userEvent.setup();
  render(<Shell initial={initial} onSave={onSave} />);
  const save = () => user.click(screen.getByRole("button", { name: "Save settings" }));
  return { user, onSave, save };
}

function field(label: string): HTMLInputElement {
  return screen.getByLabelText(label) as HTMLInputElement;
}

function openButtons(): HTMLElement[] {
  return screen.getAllByTitle("Open folder");
}

afterEach(() => {
  window.localStorage.clear();
});

describe("SettingsScreen", () => {
  test("shows its headings, the settings and the watch's status", () => {
    render(
      <SettingsScreen
        settings={{ ...DEFAULT_FOLDER_WATCH_SETTINGS, enabled: true, inboxFolder: "/home/ann/in" }}
        watchState={{
          processing: false,
          lastMessage: "Checked 2 PDF files.",
          lastError: "Invoice import failed.",
        }}
        onSave={vi.fn()}
      />,
    );
    expect(screen.getByRole("heading", { name: "Settings" })).toBeTruthy();
    expect(screen.getByText("Folder watch and ingestion controls.")).toBeTruthy();
    expect(screen.getByText("Checked 2 PDF files.")).toBeTruthy();
    expect(screen.getByText("Invoice import failed.").className).toContain("text-destructive");
    expect(field("Enabled").checked).toBe(true);
    expect(field("Inbox folder").value).toBe("/home/ann/in");
    expect(field("Poll interval (seconds)").value).toBe("10");
    expect(field("Auto-commit confidence").value).toBe("0.9");
    expect(field("Auto-commit ready batches").checked).toBe(false);
  });

  test.each([
    [IDLE, "Idle"],
    [{ ...IDLE, lastMessage: "Inbox checked." }, "Inbox checked."],
    [{ ...IDLE, processing: true, lastMessage: "Inbox checked." }, "Checking inbox"],
  ])("the status line of %j reads %j, and no error box shows", (watchState, line) => {
    render(
      <SettingsScreen
        settings={DEFAULT_FOLDER_WATCH_SETTINGS}
        watchState={watchState}
        onSave={vi.fn()}
      />,
    );
    expect(screen.getByText(line)).toBeTruthy();
    expect(document.querySelector(".text-destructive")).toBeNull();
  });

  test("saves the edited settings normalised, hands them up and says so", async () => {
    const { user, onSave, save } = renderScreen();
    await user.click(field("Enabled"));
    await user.type(field("Inbox folder"), "  /home/ann/in ");
    await user.type(field("Processed folder"), "/home/ann/done");
    await user.type(field("Failed folder"), "/home/ann/failed");
    await user.clear(field("Poll interval (seconds)"));
    await user.type(field("Poll interval (seconds)"), "4.5");
    await user.clear(field("Auto-commit confidence"));
    await user.type(field("Auto-commit confidence"), "0.75");
    await user.click(field("Auto-commit ready batches"));
    await save();
    const expected = {
      enabled: true,
      inboxFolder: "/home/ann/in",
      processedFolder: "/home/ann/done",
      failedFolder: "/home/ann/failed",
      pollIntervalSeconds: 4.5,
      autoCommit: true,
      autoCommitSupplierConfidence: 0.75,
    };
    expect(window.localStorage.getItem(KEY)).toBe(JSON.stringify(expected));
    expect(onSave).toHaveBeenCalledWith(expected);
    expect(toast.showToast).toHaveBeenCalledWith("Settings saved.", "success");
    expect(field("Inbox folder").value).toBe("/home/ann/in");
  });

  test.each([
    ["Poll interval (seconds)", "", "pollIntervalSeconds", 10],
    ["Poll interval (seconds)", "2", "pollIntervalSeconds", 3],
    ["Poll interval (seconds)", "0", "pollIntervalSeconds", 10],
    ["Poll interval (seconds)", "9000", "pollIntervalSeconds", 3600],
    ["Auto-commit confidence", "0", "autoCommitSupplierConfidence", 0.9],
    ["Auto-commit confidence", "", "autoCommitSupplierConfidence", 0.9],
    ["Auto-commit confidence", "1.5", "autoCommitSupplierConfidence", 1],
  ])(
    "%s entered as %j stores and uses %s %j, and the field shows it",
    async (label, text, key, value) => {
      const { user, onSave, save } = renderScreen();
      await user.clear(field(label));
      if (text !== "") await user.type(field(label), text);
      await save();
      expect(onSave.mock.calls[0]?.[0]).toMatchObject({ [key]: value });
      expect(JSON.parse(window.localStorage.getItem(KEY) ?? "{}")).toMatchObject({ [key]: value });
      expect(field(label).value).toBe(String(value));
    },
  );

  test("a failed write of the settings hands nothing up and shows nothing", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const { user, onSave, save } = renderScreen();
    await user.type(field("Inbox folder"), "/home/ann/in");
    await save();
    expect(onSave).not.toHaveBeenCalled();
    expect(toast.showToast).not.toHaveBeenCalled();
    expect(field("Inbox folder").value).toBe("/home/ann/in");
  });

  test("another record from the shell replaces the working copy", () => {
    const { rerender } = render(
      <SettingsScreen
        settings={DEFAULT_FOLDER_WATCH_SETTINGS}
        watchState={IDLE}
        onSave={vi.fn()}
      />,
    );
    rerender(
      <SettingsScreen
        settings={{ ...DEFAULT_FOLDER_WATCH_SETTINGS, failedFolder: "/home/ann/failed" }}
        watchState={IDLE}
        onSave={vi.fn()}
      />,
    );
    expect(field("Failed folder").value).toBe("/home/ann/failed");
  });
});

describe("Open folder", () => {
  test("opens the field's text unchanged through the desktop shell", async () => {
    const host = installFakeBridge();
    const { user } = renderScreen({
      ...DEFAULT_FOLDER_WATCH_SETTINGS,
      processedFolder: " /home/ann/done ",
    });
    await user.click(openButtons()[1]!);
    expect(host.calls).toEqual([{ cmd: "shell.open", args: { path: " /home/ann/done " } }]);
    expect(toast.showToast).not.toHaveBeenCalled();
  });

  test("beside a blank field does nothing", async () => {
    const host = installFakeBridge();
    const { user } = renderScreen({ ...DEFAULT_FOLDER_WATCH_SETTINGS, inboxFolder: "   " });
    await user.click(openButtons()[0]!);
    expect(host.calls).toEqual([]);
  });

  test.each([
    ["a plain text", "Path does not exist", "Failed to open folder."],
    ["an error object", new Error("The shell is busy."), "The shell is busy."],
  ])("a failure as %s shows %j", async (_, failure, message) => {
    installFakeBridge(() => {
      throw failure;
    });
    const { user } = renderScreen({
      ...DEFAULT_FOLDER_WATCH_SETTINGS,
      failedFolder: "/home/ann/missing",
    });
    await user.click(openButtons()[2]!);
    expect(toast.showToast).toHaveBeenCalledWith(message, "error");
  });
});
