// The OTA manifest check: whether a newer script bundle is on offer for the running bundle, or
// whether the bundle on offer needs a newer native host first.

import { invoke } from "@/boot/host-bridge";
import { isNewerVersion } from "@/boot/staged-bundle";

/** Fixed at build time, on the same release endpoint as the native update manifest. */
export const OTA_MANIFEST_URL = "https://releases.brindlewharf.com/invoices/ota-latest.json";

/** "ota-latest.json" as the release server publishes it; other members are ignored. */
export interface OtaManifest {
  version: string;
  minNativeVersion: string;
  url: string;
  hash: string;
  notes?: unknown;
}

/** The bundle on offer, with the manifest's values as given and the hash without its prefix. */
export interface OtaBundleInfo {
  version: string;
  minNativeVersion: string;
  /** Passed to the download unchanged; the host refuses one that is missing or not a text. */
  url: unknown;
  sha256: string;
  notes: unknown;
}

export type OtaCheckResult =
  | { kind: "none" }
  /** `version` is the manifest's as given: nothing compares it, so it is not checked. */
  | { kind: "native-required"; version: unknown }
  | { kind: "ota-available"; info: OtaBundleInfo };

const HASH_PREFIX = "sha256-";

type UncheckedManifest = Partial<Record<keyof OtaManifest, unknown>>;

function readManifest(text: string): UncheckedManifest {
  const value: unknown = JSON.parse(text);
  if (typeof value !== "object" || value === null) {
    throw new TypeError("The OTA manifest is not a JSON object");
  }
  return value as UncheckedManifest;
}

/** A manifest member that must be a text; each is checked only when the decision reaches it. */
function textMember(manifest: UncheckedManifest, name: keyof OtaManifest): string {
  const value = manifest[name];
  if (typeof value !== "string") throw new TypeError(`The OTA manifest's ${name} is not a text`);
  return value;
}

function withoutHashPrefix(hash: string): string {
  return hash.startsWith(HASH_PREFIX) ? hash.slice(HASH_PREFIX.length) : hash;
}

/**
 * Reads the OTA manifest and compares it with the native version and `currentVersion`, the
 * running bundle's own. Rejects on any failure, including a manifest member of the wrong type.
 */
export async function checkOtaUpdate(currentVersion: string): Promise<OtaCheckResult> {
  const manifest = readManifest(await invoke<string>("ota_fetch_text", { url: OTA_MANIFEST_URL }));
  const nativeVersion = await invoke<string>("ota_native_version");

  // A bundle that needs a newer host is reported whatever its own version.
  const minNativeVersion = textMember(manifest, "minNativeVersion");
  if (isNewerVersion(minNativeVersion, nativeVersion)) {
    return { kind: "native-required", version: manifest.version };
  }
  const version = textMember(manifest, "version");
  if (!isNewerVersion(version, currentVersion)) return { kind: "none" };
  return {
    kind: "ota-available",
    info: {
      version,
      minNativeVersion,
      url: manifest.url,
      sha256: withoutHashPrefix(textMember(manifest, "hash")),
      notes: manifest.notes,
    },
  };
}
