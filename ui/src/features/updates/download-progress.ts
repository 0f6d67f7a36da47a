import type { DownloadEvent } from "@/bindings/updater";

/**
 * A handler for the native download's events that reports whole percent, halves rounded up.
 * Without a known total only "Finished" moves the percentage.
 */
export function trackDownloadProgress(
  onPercent: (percent: number) => void,
): (event: DownloadEvent) => void {
  let total = 0;
  let received = 0;
  return (event) => {
    switch (event.event) {
      case "Started":
        total = event.data.contentLength ?? 0;
        break;
      case "Progress":
        received += event.data.chunkLength;
        // Multiplying first keeps exact halves such as 99.5 exact, so they round up.
        if (total > 0) onPercent(Math.round((received * 100) / total));
        break;
      case "Finished":
        onPercent(100);
        break;
    }
  };
}
