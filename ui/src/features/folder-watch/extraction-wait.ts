import { delay, EXTRACTION_READ_LIMIT, extractionPauseMs } from "@/features/folder-watch/timing";
import type { InvoiceImportsApi } from "@/features/invoice-imports/api";
import { IN_PROGRESS_STATUSES, type ImportBatch } from "@/features/invoice-imports/types";

export const EXTRACTION_TIMEOUT_MESSAGE = "Invoice extraction did not finish in time.";
export const EMPTY_BATCH_MESSAGE = "The server answered without the invoice batch.";

/**
 * Reads the batch until the server has finished with it; a bounded number of reads. An empty
 * answer fails the wait: nothing about the batch is known, so it is neither committed nor filed.
 */
export async function waitForExtraction(
  api: Pick<InvoiceImportsApi, "getBatch">,
  batchId: string,
  pollIntervalSeconds: number,
): Promise<ImportBatch> {
  for (let read = 0; read < EXTRACTION_READ_LIMIT; read += 1) {
    const batch = await api.getBatch(batchId);
    if (!batch) throw new Error(EMPTY_BATCH_MESSAGE);
    if (!IN_PROGRESS_STATUSES.includes(batch.status)) return batch;
    await delay(extractionPauseMs(pollIntervalSeconds));
  }
  throw new Error(EXTRACTION_TIMEOUT_MESSAGE);
}
