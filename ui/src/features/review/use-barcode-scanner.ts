import { useEffect, useRef } from "react";
import { createScanBurst } from "@/features/review/scan-burst";

export interface BarcodeScannerOptions {
  enabled: boolean;
  onScan: (text: string) => void;
  minLength?: number;
  maxGapMs?: number;
}

/** Turns the fast key bursts of a keyboard-wedge scanner, ended with Enter, into scans. */
export function useBarcodeScanner({
  enabled,
  onScan,
  minLength = 3,
  maxGapMs = 50,
}: BarcodeScannerOptions): void {
  // The listener calls the latest callback without being added again, so a re-render in the
  // middle of a burst keeps the gathered text.
  const onScanRef = useRef(onScan);
  useEffect(() => {
    onScanRef.current = onScan;
  });

  useEffect(() => {
    if (!enabled) return;
    const burst = createScanBurst({ minLength, maxGapMs });
    const listener = (event: KeyboardEvent) => {
      const scanned = burst(event);
      if (scanned === undefined) return;
      // A focused button must not be pressed by the scan's Enter.
      event.preventDefault();
      onScanRef.current(scanned);
    };
    // Capture: the scan's Enter is settled before any control on the page sees it.
    document.addEventListener("keydown", listener, true);
    return () => document.removeEventListener("keydown", listener, true);
  }, [enabled, minLength, maxGapMs]);
}
