import { failureMessage } from "@/features/folder-watch/failure-message";
import { joinPath } from "@/features/folder-watch/file-names";
import { listFolder } from "@/features/folder-watch/host-files";
import { selectInboxPdfs } from "@/features/folder-watch/inbox-entries";
import { loadProcessedLedger, saveProcessedLedger } from "@/features/folder-watch/ledger-storage";
import type { PassContext } from "@/features/folder-watch/pass-context";
import { processInboxFile } from "@/features/folder-watch/process-inbox-file";

const PASS_FAILED = "Folder watch failed.";

/** The summary of a pass that counted `count` PDF entries in the inbox. */
export function passSummary(count: number): string {
  if (count === 0) return "Inbox checked.";
  return `Checked ${count} PDF file${count === 1 ? "" : "s"}.`;
}

async function handleInbox(context: PassContext): Promise<number> {
  const { inboxFolder } = context.settings;
  const names = selectInboxPdfs(await listFolder(inboxFolder));
  for (const name of names) {
    await processInboxFile(joinPath(inboxFolder, name), name, context);
  }
  return names.length;
}

/**
 * One pass over the inbox, from loading the ledger to writing it back. It never throws: a failure
 * ends the pass as the last error and an error toast, keeping what the pass recorded.
 */
export async function runFolderWatchPass(context: Omit<PassContext, "ledger">): Promise<void> {
  const ledger = loadProcessedLedger();
  const passContext = { ...context, ledger };
  const fail = (failure: unknown) => {
    const message = failureMessage(failure, PASS_FAILED);
    context.update({ lastError: message });
    context.showToast(message, "error");
  };

  let count: number;
  try {
    count = await handleInbox(passContext);
  } catch (failure) {
    try {
      saveProcessedLedger(ledger);
    } catch {
      // The first failure is the one reported.
    }
    fail(failure);
    return;
  }
  try {
    saveProcessedLedger(ledger);
  } catch (failure) {
    fail(failure);
    return;
  }
  context.update({ lastMessage: passSummary(count) });
}
