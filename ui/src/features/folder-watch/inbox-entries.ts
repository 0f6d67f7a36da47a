/** One item of a folder listing as the host's file facility answers it. */
export interface FolderEntry {
  name?: string;
  isFile?: boolean;
  isDirectory?: boolean;
  isSymlink?: boolean;
}

/** The listed PDF files (name ending in ".pdf" in any case), in the locale's order of names. */
export function selectInboxPdfs(entries: readonly FolderEntry[]): string[] {
  return entries
    .filter((entry) => entry.isFile === true || entry.isFile === undefined)
    .map((entry) => entry.name)
    .filter(
      (name): name is string => typeof name === "string" && name.toLowerCase().endsWith(".pdf"),
    )
    .sort((a, b) => a.localeCompare(b));
}
