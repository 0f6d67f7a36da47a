// Staging of a newer script bundle: download it into the OTA cache folder, verify its hash and
// name it in active.json, so that the boot loader runs it at the next start.

import { invoke } from "@/boot/host-bridge";
import { parseActiveOtaBundle, serializeActiveOtaBundle, sha256Hex } from "@/boot/staged-bundle";
import type { OtaBundleInfo } from "./ota-check";

/** True when active.json already names this version and its file is present. */
async function isAlreadyStaged(folder: string, recordPath: string, version: string) {
  if (!(await invoke<boolean>("ota_file_exists", { path: recordPath }))) return false;
  try {
    const record = parseActiveOtaBundle(await invoke<string>("ota_read", { path: recordPath }));
    if (record?.version !== version || record.file === "") return false;
    return await invoke<boolean>("ota_file_exists", { path: `${folder}/${record.file}` });
  } catch {
    // A record that cannot be read, or a file that cannot be looked up, is staged afresh.
    return false;
  }
}

/**
 * Downloads the bundle as "app-<version>.js", checks its SHA-256 against the manifest's and only
 * then writes active.json. Resolves at once when this version is staged already; rejects on any
 * failure, leaving active.json as it was.
 */
export async function stageOtaBundle(info: OtaBundleInfo): Promise<void> {
  const folder = await invoke<string>("ota_cache_dir");
  const recordPath = `${folder}/active.json`;
  if (await isAlreadyStaged(folder, recordPath, info.version)) return;

  const file = `app-${info.version}.js`;
  const bundlePath = `${folder}/${file}`;
  await invoke("ota_download", { url: info.url, destPath: bundlePath });
  const sha256 = await sha256Hex(await invoke<string>("ota_read", { path: bundlePath }));
  if (sha256 !== info.sha256) {
    throw new Error(`OTA bundle hash mismatch for v${info.version}`);
  }

  const record = serializeActiveOtaBundle({ version: info.version, file, sha256, attempts: 0 });
  await invoke("ota_save", { path: recordPath, content: record });
}
