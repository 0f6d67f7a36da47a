// A stand-in for the host's OTA commands in tests: the OTA cache folder as a file map, the
// release server as texts by address, and a recorded list of the command calls.

import { installFakeBridge, type FakeBridge } from "@/test/fake-bridge";

export const OTA_FOLDER = "/home/ada/.cache/com.brindlewharf.invoices/ota";
export const ACTIVE_PATH = `${OTA_FOLDER}/active.json`;

export interface FakeOtaHostOptions {
  /** The OTA cache folder's files by full path. */
  files?: Record<string, string>;
  /** What `ota_fetch_text` and `ota_download` find at each address. */
  server?: Record<string, string>;
  nativeVersion?: string;
  /** The version the updater facility's check offers; without it the check answers null. */
  nativeUpdate?: string;
  /** Commands that reject with the given plain text. */
  failing?: Record<string, string>;
  /** Answers the facility commands (updater, process); the OTA commands are played here. */
  facility?: (cmd: string, args: Record<string, unknown>) => unknown;
}

export interface FakeOtaHost {
  fake: FakeBridge;
  files: Map<string, string>;
  server: Map<string, string>;
  /** The commands called so far, in order. */
  commands(): string[];
  /** How many update handles the checks have opened in the host and nobody has closed. */
  openHandles(): number;
}

export function installFakeOtaHost(options: FakeOtaHostOptions = {}): FakeOtaHost {
  const files = new Map(Object.entries(options.files ?? {}));
  const server = new Map(Object.entries(options.server ?? {}));
  const handles = new Set<number>();
  let nextHandle = 1;

  const fetchText = (url: unknown) => {
    const text = server.get(url as string);
    if (text === undefined) throw "HTTP 404 Not Found";
    return text;
  };

  const fake = installFakeBridge((cmd, args) => {
    const failure = options.failing?.[cmd];
    if (failure !== undefined) throw failure;
    switch (cmd) {
      case "ota_cache_dir":
        return OTA_FOLDER;
      case "ota_native_version":
        return options.nativeVersion ?? "1.15.0";
      case "ota_file_exists":
        return files.has(args.path as string);
      case "ota_read": {
        const text = files.get(args.path as string);
        if (text === undefined) throw "Failed to read: No such file or directory (os error 2)";
        return text;
      }
      case "ota_save":
        files.set(args.path as string, args.content as string);
        return null;
      case "ota_fetch_text":
        return fetchText(args.url);
      case "ota_download":
        if (args.url === undefined) {
          throw "invalid args `url` for command `ota_download`: command ota_download missing required key url";
        }
        files.set(args.destPath as string, fetchText(args.url));
        return null;
      case "updater.check": {
        if (options.nativeUpdate === undefined) return null;
        const rid = nextHandle++;
        handles.add(rid);
        return { rid, currentVersion: "1.15.0", version: options.nativeUpdate, rawJson: {} };
      }
      case "resources.close":
        if (!handles.delete(args.rid as number)) throw "resource not found";
        return null;
      default:
        return options.facility?.(cmd, args) ?? null;
    }
  });

  return {
    fake,
    files,
    server,
    commands: () => fake.calls.map(({ cmd }) => cmd),
    openHandles: () => handles.size,
  };
}
