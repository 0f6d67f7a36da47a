import { beforeEach, describe, expect, it, vi } from "vitest";
import { sha256Hex } from "@/boot/staged-bundle";
import { ACTIVE_PATH, installFakeOtaHost, type FakeOtaHostOptions } from "./fake-ota-host";
import { findUpdate } from "./find-update";
import { OTA_MANIFEST_URL } from "./ota-check";

// The real binding over the fake host, watched for its calls.
const updater = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("@/bindings/load-bindings", () => ({
  loadUpdaterBinding: async () => updater,
}));

const BUNDLE_URL = "https://cdn.example.net/app-1.16.0.js";
const BUNDLE_TEXT = "console.log('1.16.0');";
const BUNDLE_SHA256 = await sha256Hex(BUNDLE_TEXT);

function hostOffering(
  fields: Record<string, unknown>,
  bundleText = BUNDLE_TEXT,
  options: FakeOtaHostOptions = {},
) {
  const manifest = {
    version: "1.16.0",
    minNativeVersion: "1.15.0",
    url: BUNDLE_URL,
    hash: BUNDLE_SHA256,
    ...fields,
  };
  return installFakeOtaHost({
    server: { [OTA_MANIFEST_URL]: JSON.stringify(manifest), [BUNDLE_URL]: bundleText },
    ...options,
  });
}

describe("findUpdate", () => {
  beforeEach(async () => {
    updater.check.mockImplementation((await import("@/bindings/updater")).check);
  });

  it("stages a newer bundle before offering it for a restart", async () => {
    const host = hostOffering({});
    await expect(findUpdate()).resolves.toEqual({ version: "1.16.0", mode: "ota" });
    expect(JSON.parse(host.files.get(ACTIVE_PATH)!)).toMatchObject({ version: "1.16.0" });
    expect(updater.check).not.toHaveBeenCalled();
  });

  it("rejects, offering nothing, when the staging fails", async () => {
    const host = hostOffering({}, "tampered");
    await expect(findUpdate()).rejects.toThrow("OTA bundle hash mismatch for v1.16.0");
    expect(host.files.has(ACTIVE_PATH)).toBe(false);
  });

  it("offers the native update, by its own version, when the bundle needs a newer host", async () => {
    const host = hostOffering({ version: "1.17.0", minNativeVersion: "1.17.0" }, BUNDLE_TEXT, {
      nativeUpdate: "1.17.2",
    });
    await expect(findUpdate()).resolves.toEqual({ version: "1.17.2", mode: "native" });
    expect(host.commands()).toEqual([
      "ota_fetch_text",
      "ota_native_version",
      "updater.check",
      "resources.close",
    ]);
  });

  it("closes the handle of each update it finds, since the install asks afresh", async () => {
    const host = hostOffering({ minNativeVersion: "1.17.0" }, BUNDLE_TEXT, {
      nativeUpdate: "1.17.2",
    });
    for (let round = 0; round < 3; round += 1) await findUpdate();
    expect(host.commands().filter((cmd) => cmd === "updater.check")).toHaveLength(3);
    expect(host.openHandles()).toBe(0);
  });

  it("still offers the update when its handle cannot be closed", async () => {
    hostOffering({ minNativeVersion: "1.17.0" }, BUNDLE_TEXT, {
      nativeUpdate: "1.17.2",
      failing: { "resources.close": "resource table busy" },
    });
    await expect(findUpdate()).resolves.toEqual({ version: "1.17.2", mode: "native" });
  });

  it("offers nothing when the bundle needs a newer host but the updater has none", async () => {
    hostOffering({ minNativeVersion: "1.17.0" });
    await expect(findUpdate()).resolves.toBeNull();
    expect(updater.check).toHaveBeenCalledTimes(1);
  });

  it("offers nothing when the bundle on offer is the running one", async () => {
    const host = hostOffering({ version: "1.15.0" });
    await expect(findUpdate()).resolves.toBeNull();
    expect(host.commands()).toEqual(["ota_fetch_text", "ota_native_version"]);
    expect(updater.check).not.toHaveBeenCalled();
  });

  it("rejects with the text of a failed native update check", async () => {
    hostOffering({ minNativeVersion: "1.17.0" }, BUNDLE_TEXT, {
      failing: { "updater.check": "Could not fetch a valid release JSON from the remote" },
    });
    await expect(findUpdate()).rejects.toBe("Could not fetch a valid release JSON from the remote");
  });
});
