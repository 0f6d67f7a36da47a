import { Save } from "lucide-react";
import { useId, useState } from "react";
import { invoke } from "@/boot/host-bridge";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { ScreenHeading } from "@/components/ui/screen-heading";
import { useToast } from "@/components/ui/toast";
import {
  DEFAULT_FOLDER_WATCH_SETTINGS,
  normaliseFolderWatchSettings,
  POLL_INTERVAL_BOUNDS,
} from "@/features/folder-watch/settings";
import { saveFolderWatchSettings } from "@/features/folder-watch/settings-storage";
import { watchStatusLine } from "@/features/folder-watch/status-line";
import type { FolderWatchSettings, FolderWatchState } from "@/features/folder-watch/types";
import { FolderField } from "@/features/settings/folder-field";
import { focusOutline } from "@/lib/focus-ring";

interface SettingsScreenProps {
  settings: FolderWatchSettings;
  watchState: FolderWatchState;
  onSave: (settings: FolderWatchSettings) => void;
}

const checkboxRing = `${focusOutline} focus-visible:outline-offset-2`;

type FolderKey = "inboxFolder" | "processedFolder" | "failedFolder";

const FOLDER_FIELDS: { key: FolderKey; label: string }[] = [
  { key: "inboxFolder", label: "Inbox folder" },
  { key: "processedFolder", label: "Processed folder" },
  { key: "failedFolder", label: "Failed folder" },
];

/** An emptied or unreadable number field holds 0. */
function fieldNumber(text: string): number {
  const number = Number(text);
  return Number.isFinite(number) ? number : 0;
}

/** The working copy as it is stored: a zero or missing number takes its default, then normalised. */
function settingsToSave(draft: FolderWatchSettings): FolderWatchSettings {
  const defaults = DEFAULT_FOLDER_WATCH_SETTINGS;
  return normaliseFolderWatchSettings({
    ...draft,
    pollIntervalSeconds: draft.pollIntervalSeconds || defaults.pollIntervalSeconds,
    autoCommitSupplierConfidence:
      draft.autoCommitSupplierConfidence || defaults.autoCommitSupplierConfidence,
  });
}

/** Edits the folder-watch settings and shows the watch's status. */
export function SettingsScreen({ settings, watchState, onSave }: SettingsScreenProps) {
  const { showToast } = useToast();
  const [draft, setDraft] = useState(settings);
  const [givenSettings, setGivenSettings] = useState(settings);
  const fieldId = useId();

  // Another record from the shell (after a save, the saved one) replaces the working copy.
  if (settings !== givenSettings) {
    setGivenSettings(settings);
    setDraft(settings);
  }

  const edit = (patch: Partial<FolderWatchSettings>) =>
    setDraft((current) => ({ ...current, ...patch }));

  function handleSave() {
    const record = settingsToSave(draft);
    try {
      saveFolderWatchSettings(record);
    } catch {
      return;
    }
    onSave(record);
    showToast("Settings saved.", "success");
  }

  async function openFolder(folder: string) {
    if (folder.trim() === "") return;
    try {
      await invoke("shell.open", { path: folder });
    } catch (failure) {
      showToast(failure instanceof Error ? failure.message : "Failed to open folder.", "error");
    }
  }

  return (
    <div className="flex h-full flex-col">
      <div className="border-b px-6 py-4">
        <ScreenHeading className="text-lg font-semibold">Settings</ScreenHeading>
        <p className="text-sm text-muted-foreground">Folder watch and ingestion controls.</p>
      </div>
      <div className="flex-1 overflow-auto">
        <div className="flex max-w-3xl flex-col gap-6 p-6">
          <section className="space-y-4 rounded-lg border p-4">
            <div className="flex items-start justify-between gap-4">
              <div>
                <h2 className="font-semibold">Folder watch</h2>
                <p className="text-sm text-muted-foreground">{watchStatusLine(watchState)}</p>
              </div>
              <label className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  className={checkboxRing}
                  checked={draft.enabled}
                  onChange={(event) => edit({ enabled: event.target.checked })}
                />
                Enabled
              </label>
            </div>
            {watchState.lastError && (
              <div className="rounded-md bg-destructive/10 p-3 text-sm text-destructive">
                {watchState.lastError}
              </div>
            )}
            {FOLDER_FIELDS.map(({ key, label }) => (
              <FolderField
                key={key}
                label={label}
                value={draft[key]}
                onChange={(value) => edit({ [key]: value })}
                onOpen={() => void openFolder(draft[key])}
              />
            ))}
          </section>
          <section className="space-y-4 rounded-lg border p-4">
            <h2 className="font-semibold">Automation</h2>
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <div className="space-y-1">
                <label htmlFor={`${fieldId}-interval`} className="text-sm font-medium">
                  Poll interval (seconds)
                </label>
                <Input
                  id={`${fieldId}-interval`}
                  type="number"
                  min={POLL_INTERVAL_BOUNDS.min}
                  value={draft.pollIntervalSeconds}
                  onChange={(event) =>
                    edit({ pollIntervalSeconds: fieldNumber(event.target.value) })
                  }
                />
              </div>
              <div className="space-y-1">
                <label htmlFor={`${fieldId}-confidence`} className="text-sm font-medium">
                  Auto-commit confidence
                </label>
                <Input
                  id={`${fieldId}-confidence`}
                  type="number"
                  min={0}
                  max={1}
                  step={0.01}
                  value={draft.autoCommitSupplierConfidence}
                  onChange={(event) =>
                    edit({ autoCommitSupplierConfidence: fieldNumber(event.target.value) })
                  }
                />
              </div>
              <label className="flex items-center gap-2 self-end text-sm">
                <input
                  type="checkbox"
                  className={checkboxRing}
                  checked={draft.autoCommit}
                  onChange={(event) => edit({ autoCommit: event.target.checked })}
                />
                Auto-commit ready batches
              </label>
            </div>
          </section>
          <div>
            <Button type="button" onClick={handleSave}>
              <Save />
              Save settings
            </Button>
          </div>
        </div>
      </div>
    </div>
  );
}
