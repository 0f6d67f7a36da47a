/** The user's folder-watch settings, always held normalised. */
export interface FolderWatchSettings {
  enabled: boolean;
  inboxFolder: string;
  processedFolder: string;
  failedFolder: string;
  /** Seconds, fractions allowed, 3 to 3600. */
  pollIntervalSeconds: number;
  autoCommit: boolean;
  /** A fraction from 0 to 1. */
  autoCommitSupplierConfidence: number;
}

/** The watch's status as the hook returns it. */
export interface FolderWatchState {
  processing: boolean;
  lastMessage: string;
  lastError: string;
}

/** Files already handled: "<listed name>:<sha-256 hex>" to the ISO time the entry was made. */
export type ProcessedLedger = Record<string, string>;
