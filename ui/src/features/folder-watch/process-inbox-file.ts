import { shouldAutoCommit } from "@/features/folder-watch/auto-commit";
import { waitForExtraction } from "@/features/folder-watch/extraction-wait";
import { failureMessage } from "@/features/folder-watch/failure-message";
import { fileSize, readWholeFile } from "@/features/folder-watch/host-files";
import { isInLedger, ledgerKey, recordInLedger } from "@/features/folder-watch/ledger";
import { moveToFailed, moveToProcessed } from "@/features/folder-watch/move-file";
import type { PassContext } from "@/features/folder-watch/pass-context";
import { sha256HexOfBytes } from "@/features/folder-watch/sha256";
import { delay, stabilityWaitMs } from "@/features/folder-watch/timing";

const IMPORT_FAILED = "Invoice import failed.";

/** True when the file has a size above zero that did not change across the wait. */
export async function waitForStableSize(
  path: string,
  pollIntervalSeconds: number,
): Promise<boolean> {
  const first = await fileSize(path);
  await delay(stabilityWaitMs(pollIntervalSeconds));
  const second = await fileSize(path);
  return first === second && first > 0;
}

/**
 * Handles one inbox file: import and move it, or move it to the failed folder. A failure of the
 * stability check, the read or the digest is thrown and stops the pass.
 */
export async function processInboxFile(
  path: string,
  listedName: string,
  context: PassContext,
): Promise<void> {
  const { settings, ledger, api } = context;
  if (!(await waitForStableSize(path, settings.pollIntervalSeconds))) return;
  const bytes = await readWholeFile(path);
  const key = ledgerKey(listedName, await sha256HexOfBytes(bytes));
  if (isInLedger(ledger, key)) return;

  try {
    const file = new File([bytes.slice()], listedName, { type: "application/pdf" });
    const uploaded = await api.uploadInvoice(file);
    let batch = await waitForExtraction(api, uploaded.id, settings.pollIntervalSeconds);
    if (batch.status === "ExtractionFailed") {
      await moveToFailed(path, listedName, settings.failedFolder);
      context.update({ lastError: batch.extractionError ?? "Extraction failed." });
      context.showToast(`Moved failed invoice ${listedName}.`, "error");
      return;
    }
    if (shouldAutoCommit(batch, settings)) {
      // An empty answer is still a commit: the file is named from the batch as last read, so a
      // committed invoice never lands in the failed folder to be imported twice.
      batch = (await api.commit(batch.id)) ?? batch;
    }
    const newPath = await moveToProcessed(path, batch, settings.processedFolder);
    recordInLedger(ledger, key, new Date());
    context.update({ lastMessage: `Processed ${newPath}.` });
    context.showToast(`Invoice ${listedName} imported.`, "success");
    context.onImported(batch.id);
  } catch (failure) {
    try {
      await moveToFailed(path, listedName, settings.failedFolder);
    } catch {
      // Left in the inbox: its key keeps it from being uploaded again while it stays the same.
      recordInLedger(ledger, key, new Date());
    }
    const message = failureMessage(failure, IMPORT_FAILED);
    context.update({ lastError: message });
    context.showToast(message, "error");
  }
}
