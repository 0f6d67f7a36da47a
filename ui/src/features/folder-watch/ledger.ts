import type { ProcessedLedger } from "@/features/folder-watch/types";

/** The ledger key of a file: its listed name, a colon and its lowercase SHA-256 hex digest. */
export function ledgerKey(listedName: string, digestHex: string): string {
  return `${listedName}:${digestHex}`;
}

export function isInLedger(ledger: ProcessedLedger, key: string): boolean {
  return Boolean(ledger[key]);
}

/** Entries are only ever added; the value is the UTC time with milliseconds. */
export function recordInLedger(ledger: ProcessedLedger, key: string, now: Date): void {
  ledger[key] = now.toISOString();
}

/** The stored text as a ledger: empty when missing, not JSON, or not a JSON object. */
export function parseProcessedLedger(text: string | null): ProcessedLedger {
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)
      ? (parsed as ProcessedLedger)
      : {};
  } catch {
    return {};
  }
}
