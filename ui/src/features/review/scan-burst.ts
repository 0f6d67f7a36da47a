/** The parts of a key event that decide whether it belongs to a scanner's burst. */
export interface ScanKeyEvent {
  key: string;
  timeStamp: number;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

export interface ScanBurstOptions {
  minLength: number;
  maxGapMs: number;
}

/** Keys typed into a field belong to the field, never to a scan. */
function isTypingTarget(target: EventTarget | null): boolean {
  const element = target as { tagName?: string; isContentEditable?: boolean } | null;
  return (
    element?.tagName === "INPUT" ||
    element?.tagName === "TEXTAREA" ||
    element?.isContentEditable === true
  );
}

/**
 * Gathers the keys of a scanner that types like a keyboard. Keys further apart than `maxGapMs`
 * start a new text; Enter ends it. Returns the scanned text for an Enter that ends a long enough
 * burst (the caller then stops that Enter's default action), else undefined.
 */
export function createScanBurst({ minLength, maxGapMs }: ScanBurstOptions) {
  let text = "";
  let lastTimeStamp = 0;

  return (event: ScanKeyEvent): string | undefined => {
    if (event.ctrlKey || event.altKey || event.metaKey || isTypingTarget(event.target)) {
      return undefined;
    }
    const gap = event.timeStamp - lastTimeStamp;
    lastTimeStamp = event.timeStamp;
    if (gap > maxGapMs) text = "";

    if (event.key === "Enter") {
      const scanned = text;
      text = "";
      return scanned.length >= minLength ? scanned : undefined;
    }
    // Named keys (Shift, Tab, arrows) add nothing but still count for the gap.
    if (event.key.length === 1) text += event.key;
    return undefined;
  };
}
