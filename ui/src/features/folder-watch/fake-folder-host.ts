// The host's file facility over an in-memory tree, for tests. Paths use "/"; failures are plain
// texts as the host's are.
import { installFakeBridge, type FakeBridge } from "@/test/fake-bridge";

function parentOf(path: string): string {
  return path.slice(0, path.lastIndexOf("/"));
}

export interface FakeFolderHost {
  bridge: FakeBridge;
  files: Map<string, Uint8Array>;
  folders: Set<string>;
  /** Sizes that the file status command answers for a path before its real size. */
  reportedSizes: Map<string, number[]>;
  /** Renames into a folder listed here fail, as a move to another volume does. */
  renameRefusedInto: Set<string>;
  /** Commands, by name, that fail. */
  failing: Set<string>;
  addFile(path: string, content: string): void;
  text(path: string): string | undefined;
  namesIn(folder: string): string[];
}

export function installFakeFolderHost(folders: string[]): FakeFolderHost {
  const host: FakeFolderHost = {
    bridge: undefined as unknown as FakeBridge,
    files: new Map(),
    folders: new Set(folders),
    reportedSizes: new Map(),
    renameRefusedInto: new Set(),
    failing: new Set(),
    addFile(path, content) {
      host.files.set(path, new TextEncoder().encode(content));
    },
    text(path) {
      const bytes = host.files.get(path);
      return bytes && new TextDecoder().decode(bytes);
    },
    namesIn(folder) {
      return [...host.files.keys()]
        .filter((path) => parentOf(path) === folder)
        .map((path) => path.slice(folder.length + 1));
    },
  };

  function existingFile(path: string): Uint8Array {
    const bytes = host.files.get(path);
    if (!bytes) throw `No such file: ${path}`;
    return bytes;
  }

  host.bridge = installFakeBridge((cmd, args) => {
    if (host.failing.has(cmd)) throw `${cmd} failed`;
    const path = args.path as string;
    switch (cmd) {
      case "fs.read_dir":
        if (!host.folders.has(path)) throw `No such folder: ${path}`;
        return [
          ...host
            .namesIn(path)
            .map((name) => ({ name, isFile: true, isDirectory: false, isSymlink: false })),
          ...[...host.folders]
            .filter((folder) => parentOf(folder) === path)
            .map((folder) => ({
              name: folder.slice(path.length + 1),
              isFile: false,
              isDirectory: true,
              isSymlink: false,
            })),
        ];
      case "fs.stat":
        return { size: host.reportedSizes.get(path)?.shift() ?? existingFile(path).length };
      case "fs.read_file":
        return existingFile(path).slice().buffer;
      case "fs.mkdir":
        for (let folder = path; folder !== ""; folder = parentOf(folder)) host.folders.add(folder);
        return null;
      case "fs.exists":
        return host.files.has(path) || host.folders.has(path);
      case "fs.rename": {
        const { oldPath, newPath } = args as { oldPath: string; newPath: string };
        if (host.renameRefusedInto.has(parentOf(newPath))) throw "Invalid cross-device link";
        if (!host.folders.has(parentOf(newPath))) throw `No such folder: ${parentOf(newPath)}`;
        host.files.set(newPath, existingFile(oldPath));
        host.files.delete(oldPath);
        return null;
      }
      default:
        throw `Command ${cmd} not found`;
    }
  });
  return host;
}
