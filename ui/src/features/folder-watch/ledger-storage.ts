import { parseProcessedLedger } from "@/features/folder-watch/ledger";
import type { ProcessedLedger } from "@/features/folder-watch/types";
import { safeGetItem, storageKeys } from "@/lib/storage";

/** The stored ledger, or an empty one. Never fails. */
export function loadProcessedLedger(): ProcessedLedger {
  return parseProcessedLedger(safeGetItem(storageKeys.folderWatchProcessed));
}

/** Writes the whole ledger. A storage failure reaches the pass, which reports it. */
export function saveProcessedLedger(ledger: ProcessedLedger): void {
  window.localStorage.setItem(storageKeys.folderWatchProcessed, JSON.stringify(ledger));
}
