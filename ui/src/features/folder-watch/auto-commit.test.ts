import { expect, test } from "vitest";
import { shouldAutoCommit } from "@/features/folder-watch/auto-commit";
import { DEFAULT_FOLDER_WATCH_SETTINGS } from "@/features/folder-watch/settings";
import type { ImportBatch, ImportLine } from "@/features/invoice-imports/types";

const on = { ...DEFAULT_FOLDER_WATCH_SETTINGS, autoCommit: true };

function line(matchStatus: string): ImportLine {
  return { id: matchStatus, lineNumber: 1, matchStatus };
}

function batch(confidence: number | null | undefined, statuses: string[]): ImportBatch {
  return {
    id: "b-1",
    status: "Ready",
    sourceFileName: "a.pdf",
    matchedCount: 0,
    exceptionCount: 0,
    supplierMatchConfidence: confidence,
    lines: statuses.map(line),
  };
}

test.each([
  ["a confidence equal to the threshold", on, batch(0.9, ["Matched"]), true],
  ["a confidence just below it", on, batch(0.89, ["Matched"]), false],
  [
    "matched, resolved and skipped lines",
    on,
    batch(0.95, ["Matched", "Resolved", "Skipped"]),
    true,
  ],
  ["an exception line", on, batch(1, ["Matched", "Exception"]), false],
  ["no lines", on, batch(1, []), false],
  ["an absent confidence", on, batch(undefined, ["Matched"]), false],
  [
    "a null confidence with the threshold 0",
    { ...on, autoCommitSupplierConfidence: 0 },
    batch(null, ["Matched"]),
    true,
  ],
  ["auto-commit switched off", DEFAULT_FOLDER_WATCH_SETTINGS, batch(1, ["Matched"]), false],
])("%s: commit %s", (_, settings, candidate, expected) => {
  expect(shouldAutoCommit(candidate, settings)).toBe(expected);
});

test("a batch without its lines is not committed", () => {
  const withoutLines = { ...batch(1, ["Matched"]), lines: undefined };
  expect(shouldAutoCommit(withoutLines, on)).toBe(false);
});
