import {
  normaliseFolderWatchSettings,
  parseFolderWatchSettings,
} from "@/features/folder-watch/settings";
import type { FolderWatchSettings } from "@/features/folder-watch/types";
import { safeGetItem, storageKeys } from "@/lib/storage";

/** The stored settings, normalised; the defaults when nothing usable is stored. Never fails. */
export function loadFolderWatchSettings(): FolderWatchSettings {
  return parseFolderWatchSettings(safeGetItem(storageKeys.folderWatchSettings));
}

/** Stores the normalised record. A storage failure reaches the caller, which must not go on. */
export function saveFolderWatchSettings(settings: FolderWatchSettings): void {
  window.localStorage.setItem(
    storageKeys.folderWatchSettings,
    JSON.stringify(normaliseFolderWatchSettings(settings)),
  );
}
