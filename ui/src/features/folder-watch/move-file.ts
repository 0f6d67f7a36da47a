import {
  failedFileName,
  joinPath,
  processedFileName,
  processedMonthFolders,
} from "@/features/folder-watch/file-names";
import { makeFolder, moveWithoutReplacing } from "@/features/folder-watch/host-files";
import type { ImportBatch } from "@/features/invoice-imports/types";

/**
 * Moves an imported file into the year and month folders under the processed folder; when its
 * name is taken or the move fails, under the name with the current milliseconds. Returns the path.
 */
export async function moveToProcessed(
  path: string,
  batch: ImportBatch,
  processedFolder: string,
): Promise<string> {
  const monthFolder = joinPath(processedFolder, ...processedMonthFolders(batch, new Date()));
  await makeFolder(monthFolder);
  const target = joinPath(monthFolder, processedFileName(batch));
  try {
    await moveWithoutReplacing(path, target);
    return target;
  } catch {
    const fallback = joinPath(monthFolder, processedFileName(batch, Date.now()));
    await moveWithoutReplacing(path, fallback);
    return fallback;
  }
}

/** Moves a file that could not be imported into the failed folder under a time-stamped name. */
export async function moveToFailed(
  path: string,
  listedName: string,
  failedFolder: string,
): Promise<void> {
  await makeFolder(failedFolder);
  await moveWithoutReplacing(path, joinPath(failedFolder, failedFileName(listedName, new Date())));
}
