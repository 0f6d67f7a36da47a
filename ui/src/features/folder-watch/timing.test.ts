import { expect, test } from "vitest";
import { extractionPauseMs, stabilityWaitMs } from "@/features/folder-watch/timing";

test.each([
  [3, 3000, 3000],
  [4.5, 4500, 4500],
  [10, 5000, 10000],
  [3600, 5000, 3600000],
  [0.5, 1000, 2000],
])(
  "an interval of %s s waits %s ms for a stable size and pauses %s ms between reads",
  (seconds, stable, pause) => {
    expect(stabilityWaitMs(seconds)).toBe(stable);
    expect(extractionPauseMs(seconds)).toBe(pause);
  },
);
