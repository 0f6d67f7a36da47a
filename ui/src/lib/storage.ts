/** The page's local-storage keys. */
export const storageKeys = {
  apiBaseUrl: "invoice_import_api_base_url",
  folderWatchSettings: "invoice_import_folder_watch_settings",
  folderWatchProcessed: "invoice_import_folder_watch_processed",
} as const;

/** The stored text, or null when there is none or the storage cannot be read. */
export function safeGetItem(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes the value; a failing storage (quota, disabled) only leaves a console warning. */
export function safeSetItem(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    console.warn(`[storage] Failed to write '${key}'`, error);
  }
}
