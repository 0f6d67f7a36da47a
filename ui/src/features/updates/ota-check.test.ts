import { describe, expect, it } from "vitest";
import { installFakeOtaHost } from "./fake-ota-host";
import { checkOtaUpdate, OTA_MANIFEST_URL } from "./ota-check";

const HASH = "ab".repeat(32);

function manifest(fields: Record<string, unknown>): string {
  return JSON.stringify({
    version: "1.16.0",
    minNativeVersion: "1.15.0",
    url: "https://cdn.example.net/app-1.16.0.js",
    hash: HASH,
    ...fields,
  });
}

function hostServing(manifestText: string, nativeVersion = "1.15.0") {
  return installFakeOtaHost({ server: { [OTA_MANIFEST_URL]: manifestText }, nativeVersion });
}

describe("checkOtaUpdate", () => {
  it("fetches the manifest from the release server, then asks for the native version", async () => {
    const host = hostServing(manifest({}));
    await checkOtaUpdate("1.15.0");
    expect(host.fake.calls).toEqual([
      {
        cmd: "ota_fetch_text",
        args: { url: "https://releases.brindlewharf.com/invoices/ota-latest.json" },
      },
      { cmd: "ota_native_version", args: {} },
    ]);
  });

  it("offers a newer bundle with the manifest's values and its bare hash", async () => {
    hostServing(manifest({ hash: `sha256-${HASH}`, notes: { fixes: ["totals"] } }));
    await expect(checkOtaUpdate("1.15.0")).resolves.toEqual({
      kind: "ota-available",
      info: {
        version: "1.16.0",
        minNativeVersion: "1.15.0",
        url: "https://cdn.example.net/app-1.16.0.js",
        sha256: HASH,
        notes: { fixes: ["totals"] },
      },
    });
  });

  it.each([
    [
      "a newer minimum native version, with an older bundle",
      { minNativeVersion: "1.16.0", version: "1.14.0" },
      "1.15.0",
      { kind: "native-required", version: "1.14.0" },
    ],
    [
      "a newer minimum native version, with a newer bundle",
      { minNativeVersion: "v2" },
      "1.15.0",
      { kind: "native-required", version: "1.16.0" },
    ],
    [
      "a newer minimum native version and no version",
      { minNativeVersion: "1.16", version: undefined },
      "1.15.0",
      { kind: "native-required", version: undefined },
    ],
    [
      "the native version equal to the minimum, older than the bundle",
      { minNativeVersion: "1.15" },
      "1.15.0",
      { kind: "ota-available" },
    ],
    [
      "a minimum native version below the host's",
      { minNativeVersion: "1.2.0", version: "1.15.1" },
      "1.15.0",
      { kind: "ota-available" },
    ],
    ["the bundle equal to the running one", { version: "1.15.0" }, "1.15.0", { kind: "none" }],
    [
      "the bundle equal to the running one, written differently",
      { version: "v1.15" },
      "1.15.0",
      { kind: "none" },
    ],
    ["the bundle older than the running one", { version: "1.15.9" }, "1.16.0", { kind: "none" }],
    [
      "a bundle whose version is not numeric",
      { version: "1.16.0-beta" },
      "1.16.0",
      { kind: "none" },
    ],
    [
      "an older bundle with a hash that is not a text",
      { version: "1.14.0", hash: 7 },
      "1.15.0",
      { kind: "none" },
    ],
  ])("%s", async (_, fields, currentVersion, expected) => {
    hostServing(manifest(fields));
    await expect(checkOtaUpdate(currentVersion)).resolves.toMatchObject(expected);
  });

  it("keeps a hash in upper case, and removes the prefix only once", async () => {
    hostServing(manifest({ hash: `sha256-sha256-${HASH.toUpperCase()}` }));
    await expect(checkOtaUpdate("1.15.0")).resolves.toMatchObject({
      info: { sha256: `sha256-${HASH.toUpperCase()}` },
    });
  });

  it("passes a missing url on as it is, for the download to refuse", async () => {
    hostServing(manifest({ url: undefined }));
    const result = await checkOtaUpdate("1.15.0");
    expect(result.kind === "ota-available" && result.info.url).toBeUndefined();
  });

  it.each([
    [
      "a missing minimum native version, even with a newer bundle",
      manifest({ minNativeVersion: undefined }),
    ],
    ["a minimum native version that is a number", manifest({ minNativeVersion: 1 })],
    ["a missing version", manifest({ version: undefined })],
    ["a version that is a number", manifest({ version: 1.16 })],
    ["a newer bundle without a hash", manifest({ hash: undefined })],
    ["a newer bundle whose hash is null", manifest({ hash: null })],
    ["a manifest that is an array", "[]"],
    ["a manifest that is null", "null"],
  ])("rejects with a type error for %s", async (_, text) => {
    hostServing(text);
    await expect(checkOtaUpdate("1.15.0")).rejects.toThrow(TypeError);
  });

  it("rejects with the parse error for a manifest that is not JSON", async () => {
    hostServing("<html>Service unavailable</html>");
    await expect(checkOtaUpdate("1.15.0")).rejects.toThrow(SyntaxError);
  });

  it.each([
    ["ota_fetch_text", "HTTP 503 Service Unavailable"],
    ["ota_native_version", "Command ota_native_version not found"],
  ])("rejects with the text of a failed %s", async (cmd, text) => {
    installFakeOtaHost({ server: { [OTA_MANIFEST_URL]: manifest({}) }, failing: { [cmd]: text } });
    await expect(checkOtaUpdate("1.15.0")).rejects.toBe(text);
  });
});
