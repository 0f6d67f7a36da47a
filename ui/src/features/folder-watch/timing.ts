/** The gap between a pass and the next. */
export function pollIntervalMs(pollIntervalSeconds: number): number {
  return pollIntervalSeconds * 1000;
}

/** The wait between the two size reads of the stability check: the interval within 1 to 5 s. */
export function stabilityWaitMs(pollIntervalSeconds: number): number {
  return Math.min(5000, Math.max(1000, pollIntervalMs(pollIntervalSeconds)));
}

/** The pause between two reads of a batch under extraction: the interval, at least 2 s. */
export function extractionPauseMs(pollIntervalSeconds: number): number {
  return Math.max(2000, pollIntervalMs(pollIntervalSeconds));
}

export const EXTRACTION_READ_LIMIT = 120;

export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
