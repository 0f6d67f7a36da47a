// The host's file facility as the folder watch uses it. Failures arrive as the host's plain texts.
import { invoke } from "@/boot/host-bridge";
import type { FolderEntry } from "@/features/folder-watch/inbox-entries";

export function listFolder(path: string): Promise<FolderEntry[]> {
  return invoke<FolderEntry[]>("fs.read_dir", { path });
}

export async function fileSize(path: string): Promise<number> {
  return (await invoke<{ size: number }>("fs.stat", { path })).size;
}

/** The file's bytes, sent raw or as a JSON list of byte values. */
export async function readWholeFile(path: string): Promise<Uint8Array> {
  const bytes = await invoke<ArrayBuffer | number[]>("fs.read_file", { path });
  return Array.isArray(bytes) ? Uint8Array.from(bytes) : new Uint8Array(bytes);
}

export async function makeFolder(path: string): Promise<void> {
  await invoke("fs.mkdir", { path, options: { recursive: true } });
}

export function pathExists(path: string): Promise<boolean> {
  return invoke<boolean>("fs.exists", { path });
}

/** Moves the file; the host's rename would replace a file at the target, so that is refused. */
export async function moveWithoutReplacing(oldPath: string, newPath: string): Promise<void> {
  if (await pathExists(newPath)) throw `A file already exists at ${newPath}`;
  await invoke("fs.rename", { oldPath, newPath });
}
