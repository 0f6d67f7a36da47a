// The staged-bundle path: whether a staged OTA bundle runs in place of the embedded build, and
// the booted mark with which a running bundle confirms that it started.
//
// active.json in the OTA cache folder names the one staged bundle. Every start that runs it
// counts an attempt first; the bundle's own booted mark sets the count back to 0. A bundle that
// never gets that far is dropped at the start after its second attempt.

import { invoke, isHostRuntime } from "./host-bridge";
import { bundleVersion } from "./version";

/** The record stored in active.json. */
export interface ActiveOtaBundle {
  version: string;
  file: string;
  sha256: string;
  attempts: number;
}

/** A staged bundle is refused once this many starts went by without its booted mark. */
export const OTA_ATTEMPT_LIMIT = 2;

const CLEARED_RECORD = "{}";

/** Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes. */
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

function versionParts(version: string): number[] {
  // Number() is the platform's text-to-number rule: blanks around digits are ignored, an empty
  // part is 0 and anything else (such as "0-beta") is NaN, which is neither greater nor smaller.
  return (version.startsWith("v") ? version.slice(1) : version).split(".").map(Number);
}

/** True when `candidate` is a newer version text than `base`, compared part by part as numbers. */
export function isNewerVersion(candidate: string, base: string): boolean {
  if (typeof candidate !== "string" || typeof base !== "string") {
    throw new TypeError("isNewerVersion takes two version texts");
  }
  const a = versionParts(candidate);
  const b = versionParts(base);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x > y) return true;
    if (x < y) return false;
  }
  return false;
}

function countOf(attempts: unknown): number {
  if (attempts === undefined || attempts === null) return 0;
  // The page only ever writes whole numbers; a count it cannot read is taken as used up, so a
  // damaged record never keeps a bundle running.
  return typeof attempts === "number" && Number.isFinite(attempts) ? attempts : OTA_ATTEMPT_LIMIT;
}

/** The record held by the text of active.json, or null when it is not a valid record. */
export function parseActiveOtaBundle(text: string): ActiveOtaBundle | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { version, file, sha256, attempts } = value as Record<string, unknown>;
  if (typeof version !== "string" || typeof file !== "string" || typeof sha256 !== "string") {
    return null;
  }
  return { version, file, sha256, attempts: countOf(attempts) };
}

/** Compact JSON with exactly the four members, in their fixed order. */
export function serializeActiveOtaBundle(record: ActiveOtaBundle): string {
  const { version, file, sha256, attempts } = record;
  return JSON.stringify({ version, file, sha256, attempts });
}

async function otaCacheFile(name: string): Promise<string> {
  return `${await invoke<string>("ota_cache_dir")}/${name}`;
}

/** The path of active.json, asking the host for the OTA cache folder at every call. */
export function activeOtaBundlePath(): Promise<string> {
  return otaCacheFile("active.json");
}

/** Saves the cleared record; a failure of the save is ignored. */
export async function clearActiveOtaBundle(path: string): Promise<void> {
  try {
    await invoke("ota_save", { path, content: CLEARED_RECORD });
  } catch {
    // The stale record is met again, and cleared again, at the next start.
  }
}

/**
 * Resolves with the text of the staged bundle that may run at this start, after counting the
 * attempt, or with null (clearing a record that may not run). Rejects when a command call fails.
 */
export async function loadStagedOtaBundle(): Promise<string | null> {
  if (!isHostRuntime()) return null;

  const recordPath = await activeOtaBundlePath();
  if (!(await invoke<boolean>("ota_file_exists", { path: recordPath }))) return null;

  const record = parseActiveOtaBundle(await invoke<string>("ota_read", { path: recordPath }));
  const refuse = async () => {
    await clearActiveOtaBundle(recordPath);
    return null;
  };
  if (!record || record.attempts >= OTA_ATTEMPT_LIMIT) return refuse();

  const nativeVersion = await invoke<string>("ota_native_version");
  if (!isNewerVersion(record.version, nativeVersion)) return refuse();

  const bundlePath = await otaCacheFile(record.file);
  if (!(await invoke<boolean>("ota_file_exists", { path: bundlePath }))) return refuse();

  const bundle = await invoke<string>("ota_read", { path: bundlePath });
  if ((await sha256Hex(bundle)) !== record.sha256) return refuse();

  const counted = serializeActiveOtaBundle({ ...record, attempts: record.attempts + 1 });
  await invoke("ota_save", { path: recordPath, content: counted });
  return bundle;
}

/**
 * The booted mark: when active.json names this bundle's version with a count above 0, sets the
 * count back to 0. Never rejects; every failure is swallowed.
 */
export async function markOtaBooted(): Promise<void> {
  if (!isHostRuntime()) return;
  try {
    const recordPath = await activeOtaBundlePath();
    if (!(await invoke<boolean>("ota_file_exists", { path: recordPath }))) return;
    const record = parseActiveOtaBundle(await invoke<string>("ota_read", { path: recordPath }));
    if (record?.version !== bundleVersion || record.attempts === 0) return;
    await invoke("ota_save", {
      path: recordPath,
      content: serializeActiveOtaBundle({ ...record, attempts: 0 }),
    });
  } catch {
    // The mark is best effort: a start that cannot confirm itself counts as unconfirmed.
  }
}
