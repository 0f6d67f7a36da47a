import type { FolderWatchSettings } from "@/features/folder-watch/types";

export const DEFAULT_FOLDER_WATCH_SETTINGS: Readonly<FolderWatchSettings> = {
  enabled: false,
  inboxFolder: "",
  processedFolder: "",
  failedFolder: "",
  pollIntervalSeconds: 10,
  autoCommit: false,
  autoCommitSupplierConfidence: 0.9,
};

export const POLL_INTERVAL_BOUNDS = { min: 3, max: 3600 } as const;

/** Any record whose fields may hold anything, such as parsed stored JSON. */
export type RawFolderWatchSettings = Partial<Record<keyof FolderWatchSettings, unknown>>;

// The platform's own conversion (null and "" give 0, true gives 1); an absent field, a
// non-numeric text or an infinite value falls back to the default.
function boundedNumber(value: unknown, fallback: number, min: number, max: number): number {
  const number = Number(value);
  return Number.isFinite(number) ? Math.min(max, Math.max(min, number)) : fallback;
}

function folderText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/** Applies the field rules to any record; the result lists its fields in the stored order. */
export function normaliseFolderWatchSettings(raw: RawFolderWatchSettings): FolderWatchSettings {
  const defaults = DEFAULT_FOLDER_WATCH_SETTINGS;
  return {
    enabled: Boolean(raw.enabled),
    inboxFolder: folderText(raw.inboxFolder),
    processedFolder: folderText(raw.processedFolder),
    failedFolder: folderText(raw.failedFolder),
    pollIntervalSeconds: boundedNumber(
      raw.pollIntervalSeconds,
      defaults.pollIntervalSeconds,
      POLL_INTERVAL_BOUNDS.min,
      POLL_INTERVAL_BOUNDS.max,
    ),
    autoCommit: Boolean(raw.autoCommit),
    autoCommitSupplierConfidence: boundedNumber(
      raw.autoCommitSupplierConfidence,
      defaults.autoCommitSupplierConfidence,
      0,
      1,
    ),
  };
}

const FOLDER_FIELDS = ["inboxFolder", "processedFolder", "failedFolder"] as const;

/** The stored text read as settings; the defaults when it cannot be read as the record. */
export function parseFolderWatchSettings(text: string | null): FolderWatchSettings {
  if (text === null) return { ...DEFAULT_FOLDER_WATCH_SETTINGS };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...DEFAULT_FOLDER_WATCH_SETTINGS };
  }
  if (typeof parsed !== "object" || parsed === null) return { ...DEFAULT_FOLDER_WATCH_SETTINGS };
  const raw = parsed as RawFolderWatchSettings;
  const unreadableFolder = FOLDER_FIELDS.some(
    (field) => raw[field] !== undefined && typeof raw[field] !== "string",
  );
  return unreadableFolder
    ? { ...DEFAULT_FOLDER_WATCH_SETTINGS }
    : normaliseFolderWatchSettings(raw);
}

/** The watch runs only when it is switched on and all three folders are named. */
export function isFolderWatchActive(settings: FolderWatchSettings): boolean {
  return settings.enabled && FOLDER_FIELDS.every((field) => settings[field].trim() !== "");
}
