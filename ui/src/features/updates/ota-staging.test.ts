import { describe, expect, it } from "vitest";
import { sha256Hex } from "@/boot/staged-bundle";
import { ACTIVE_PATH, installFakeOtaHost, OTA_FOLDER } from "./fake-ota-host";
import type { OtaBundleInfo } from "./ota-check";
import { stageOtaBundle } from "./ota-staging";

const BUNDLE_URL = "https://cdn.example.net/app-1.16.0.js";
const BUNDLE_TEXT = "console.log('Brindlewharf 1.16.0 — £');";
const BUNDLE_SHA256 = await sha256Hex(BUNDLE_TEXT);
const BUNDLE_PATH = `${OTA_FOLDER}/app-1.16.0.js`;

const info: OtaBundleInfo = {
  version: "1.16.0",
  minNativeVersion: "1.15.0",
  url: BUNDLE_URL,
  sha256: BUNDLE_SHA256,
  notes: null,
};

const STAGED_RECORD = `{"version":"1.16.0","file":"app-1.16.0.js","sha256":"${BUNDLE_SHA256}","attempts":0}`;

function hostWith(files: Record<string, string> = {}, bundleText = BUNDLE_TEXT) {
  return installFakeOtaHost({ files, server: { [BUNDLE_URL]: bundleText } });
}

describe("stageOtaBundle", () => {
  it("downloads the bundle, checks its hash and only then names it in active.json", async () => {
    const host = hostWith();
    await stageOtaBundle(info);

    expect(host.fake.calls).toEqual([
      { cmd: "ota_cache_dir", args: {} },
      { cmd: "ota_file_exists", args: { path: ACTIVE_PATH } },
      { cmd: "ota_download", args: { url: BUNDLE_URL, destPath: BUNDLE_PATH } },
      { cmd: "ota_read", args: { path: BUNDLE_PATH } },
      { cmd: "ota_save", args: { path: ACTIVE_PATH, content: STAGED_RECORD } },
    ]);
    expect(host.files.get(BUNDLE_PATH)).toBe(BUNDLE_TEXT);
  });

  it("replaces the record of an earlier bundle and the file of a failed download", async () => {
    const earlier = `{"version":"1.15.5","file":"app-1.15.5.js","sha256":"${"0".repeat(64)}","attempts":1}`;
    const host = hostWith({
      [ACTIVE_PATH]: earlier,
      [`${OTA_FOLDER}/app-1.15.5.js`]: "old",
      [BUNDLE_PATH]: "partial",
    });
    await stageOtaBundle(info);

    expect(host.commands()).toEqual([
      "ota_cache_dir",
      "ota_file_exists",
      "ota_read",
      "ota_download",
      "ota_read",
      "ota_save",
    ]);
    expect(host.files.get(ACTIVE_PATH)).toBe(STAGED_RECORD);
    expect(host.files.get(BUNDLE_PATH)).toBe(BUNDLE_TEXT);
    expect(host.files.get(`${OTA_FOLDER}/app-1.15.5.js`)).toBe("old");
  });

  it("names the file after the version text as given", async () => {
    const host = hostWith();
    await stageOtaBundle({ ...info, version: "v1.16" });
    expect(host.files.get(`${OTA_FOLDER}/app-v1.16.js`)).toBe(BUNDLE_TEXT);
    expect(JSON.parse(host.files.get(ACTIVE_PATH)!)).toMatchObject({
      version: "v1.16",
      file: "app-v1.16.js",
    });
  });

  it("does nothing when active.json names this version and its file is present", async () => {
    const record = `{"version":"1.16.0","file":"app-1.16.0.js","sha256":"${"f".repeat(64)}","attempts":1}`;
    const host = hostWith({ [ACTIVE_PATH]: record, [BUNDLE_PATH]: "anything" });
    await stageOtaBundle({
      ...info,
      url: "https://elsewhere.example.net/b.js",
      sha256: "1".repeat(64),
    });

    expect(host.fake.calls).toEqual([
      { cmd: "ota_cache_dir", args: {} },
      { cmd: "ota_file_exists", args: { path: ACTIVE_PATH } },
      { cmd: "ota_read", args: { path: ACTIVE_PATH } },
      { cmd: "ota_file_exists", args: { path: BUNDLE_PATH } },
    ]);
    expect(host.files.get(ACTIVE_PATH)).toBe(record);
  });

  it.each([
    [
      "names this version but its file is missing",
      STAGED_RECORD.replace("app-1.16.0.js", "app-gone.js"),
    ],
    ["names this version with an empty file name", STAGED_RECORD.replace("app-1.16.0.js", "")],
    ["names another version", STAGED_RECORD.replace('"1.16.0"', '"1.16"')],
    ["is cleared", "{}"],
    ["is not JSON", "{version"],
    ["names this version without a hash", '{"version":"1.16.0","file":"app-1.16.0.js"}'],
  ])("stages afresh when active.json %s", async (_, text) => {
    const host = hostWith({ [ACTIVE_PATH]: text, [BUNDLE_PATH]: "stale" });
    await stageOtaBundle(info);
    expect(host.commands()).toContain("ota_download");
    expect(host.files.get(ACTIVE_PATH)).toBe(STAGED_RECORD);
  });

  it("stages afresh when active.json cannot be read", async () => {
    const host = installFakeOtaHost({
      files: { [ACTIVE_PATH]: STAGED_RECORD, [BUNDLE_PATH]: BUNDLE_TEXT },
      server: { [BUNDLE_URL]: BUNDLE_TEXT },
      failing: { ota_read: "Failed to read: stream did not contain valid UTF-8" },
    });
    // The read-back of the download fails as well, so staging ends there.
    await expect(stageOtaBundle(info)).rejects.toBe(
      "Failed to read: stream did not contain valid UTF-8",
    );
    expect(host.commands()).toEqual([
      "ota_cache_dir",
      "ota_file_exists",
      "ota_read",
      "ota_download",
      "ota_read",
    ]);
    expect(host.files.get(ACTIVE_PATH)).toBe(STAGED_RECORD);
  });

  it("refuses a bundle whose hash differs, keeping the download and active.json", async () => {
    const earlier = '{"version":"1.15.5","file":"app-1.15.5.js","sha256":"00","attempts":0}';
    const host = hostWith({ [ACTIVE_PATH]: earlier }, `${BUNDLE_TEXT} `);

    await expect(stageOtaBundle(info)).rejects.toThrow(
      new Error("OTA bundle hash mismatch for v1.16.0"),
    );
    expect(host.commands()).not.toContain("ota_save");
    expect(host.files.get(ACTIVE_PATH)).toBe(earlier);
    expect(host.files.get(BUNDLE_PATH)).toBe(`${BUNDLE_TEXT} `);
  });

  it("refuses a hash given in upper case", async () => {
    hostWith();
    await expect(stageOtaBundle({ ...info, sha256: BUNDLE_SHA256.toUpperCase() })).rejects.toThrow(
      "OTA bundle hash mismatch for v1.16.0",
    );
  });

  it.each([
    ["ota_cache_dir", "Failed to resolve cache dir: no home folder"],
    ["ota_file_exists", "path is outside the OTA cache folder"],
    ["ota_download", "HTTP 404 Not Found"],
    ["ota_save", "Failed to save: Permission denied (os error 13)"],
  ])("rejects with the text of a failed %s", async (cmd, text) => {
    installFakeOtaHost({ server: { [BUNDLE_URL]: BUNDLE_TEXT }, failing: { [cmd]: text } });
    await expect(stageOtaBundle(info)).rejects.toBe(text);
  });

  it("sends the download without a url when the manifest had none", async () => {
    const host = hostWith();
    await expect(stageOtaBundle({ ...info, url: undefined })).rejects.toMatch(
      "missing required key url",
    );
    expect(host.files.has(ACTIVE_PATH)).toBe(false);
  });
});
