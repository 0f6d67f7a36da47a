// Records for the review tests: complete enough to render, with each test naming what matters.
import type { ImportBatch, ImportLine } from "@/features/invoice-imports/types";

export function aLine(fields: Partial<ImportLine> & Pick<ImportLine, "id">): ImportLine {
  return { lineNumber: 1, matchStatus: "Matched", ...fields };
}

export function aBatch(fields: Partial<ImportBatch> = {}): ImportBatch {
  return {
    id: "batch-0001-abcd",
    status: "Reviewing",
    supplierName: "Hollis Foods",
    sourceFileName: "inv-77.pdf",
    extractedInvoiceNumber: "INV-77",
    matchedCount: 0,
    exceptionCount: 0,
    supplierMatchConfidence: 0.92,
    lines: [],
    ...fields,
  };
}
