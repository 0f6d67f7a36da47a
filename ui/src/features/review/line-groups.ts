import type { ImportBatch, ImportLine } from "@/features/invoice-imports/types";

const READY_STATUSES: readonly string[] = ["Matched", "Resolved"];
const WILL_CREATE_MATCH_TYPES: readonly string[] = [
  "AutoCreate",
  "ManualCreate",
  "ManualCreateFromLine",
];
const SUGGESTION_REASONS: readonly string[] = ["FuzzySuggestion", "CodeNameMismatch"];

export interface LineGroups {
  /** Ready lines for goods-in to an existing product, in the server's order. */
  existingProduct: ImportLine[];
  /** Ready lines for which committing creates a product, in the server's order. */
  willCreate: ImportLine[];
  /** Lines that need review, those with a catalogue suggestion first. */
  exceptions: ImportLine[];
}

function hasSuggestion(line: ImportLine): boolean {
  return SUGGESTION_REASONS.includes(line.exceptionReason ?? "") && !!line.suggestedSupplierOfferId;
}

/** Sorts a batch's lines into the review tabs; other statuses ("Skipped") appear in neither. */
export function groupLines(batch: ImportBatch): LineGroups {
  const lines = batch.lines ?? [];
  const ready = lines.filter((line) => READY_STATUSES.includes(line.matchStatus));
  const exceptions = lines
    .filter((line) => line.matchStatus === "Exception")
    .sort(
      (a, b) => Number(hasSuggestion(b)) - Number(hasSuggestion(a)) || a.lineNumber - b.lineNumber,
    );
  return {
    existingProduct: ready.filter(
      (line) => !WILL_CREATE_MATCH_TYPES.includes(line.matchType ?? ""),
    ),
    willCreate: ready.filter((line) => WILL_CREATE_MATCH_TYPES.includes(line.matchType ?? "")),
    exceptions,
  };
}
