import type { FolderWatchSettings } from "@/features/folder-watch/types";
import type { ImportBatch } from "@/features/invoice-imports/types";

const COMMITTABLE_LINE_STATUSES: readonly string[] = ["Matched", "Resolved", "Skipped"];

/** A clean batch of a well-matched supplier is committed when the user allows it. */
export function shouldAutoCommit(batch: ImportBatch, settings: FolderWatchSettings): boolean {
  const lines = batch.lines ?? [];
  return (
    settings.autoCommit &&
    (batch.supplierMatchConfidence ?? 0) >= settings.autoCommitSupplierConfidence &&
    lines.length > 0 &&
    lines.every((line) => COMMITTABLE_LINE_STATUSES.includes(line.matchStatus))
  );
}
