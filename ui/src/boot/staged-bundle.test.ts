import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import {
  isNewerVersion,
  loadStagedOtaBundle,
  markOtaBooted,
  parseActiveOtaBundle,
  sha256Hex,
} from "./staged-bundle";

const FOLDER = "C:\\Users\\ada\\AppData\\Local\\com.brindlewharf.invoices\\ota";
const ACTIVE = `${FOLDER}/active.json`;
const BUNDLE_TEXT = "console.log('bundle 1.16.0 £');";
const BUNDLE_SHA256 = await sha256Hex(BUNDLE_TEXT);

/** The OTA cache folder as the host keeps it: a file map and the seven commands over it. */
function installOtaHost(
  files: Record<string, string>,
  options: { failing?: Record<string, string>; refusePath?: (path: string) => boolean } = {},
) {
  const folder = new Map(Object.entries(files));
  const fake = installFakeBridge((cmd, args) => {
    const failure = options.failing?.[cmd];
    if (failure) throw failure;
    const path = args.path as string;
    if (path !== undefined && options.refusePath?.(path))
      throw `path is outside the OTA cache folder: ${path}`;
    switch (cmd) {
      case "ota_cache_dir":
        return FOLDER;
      case "ota_native_version":
        return "1.15.0";
      case "ota_file_exists":
        return folder.has(path);
      case "ota_read":
        if (!folder.has(path))
          throw "Failed to read: The system cannot find the file specified. (os error 2)";
        return folder.get(path);
      case "ota_save":
        folder.set(path, args.content as string);
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  });
  return { fake, folder };
}

const commandsOf = (fake: FakeBridge) => fake.calls.map(({ cmd }) => cmd);

function record(fields: Record<string, unknown>): string {
  return JSON.stringify({
    version: "1.16.0",
    file: "app-1.16.0.js",
    sha256: BUNDLE_SHA256,
    ...fields,
  });
}

describe("isNewerVersion", () => {
  it.each([
    ["1.16.0", "1.15.0", true],
    ["1.10.0", "1.9.0", true],
    ["1.15", "1.15.0", false],
    ["1.15.0", "1.15", false],
    ["1.15.1", "1.15", true],
    ["v2", "1.15.0", true],
    ["v1.15", "1.15.0", false],
    ["V2", "1.15.0", false],
    ["1.16.0-beta", "1.16.0", false],
    ["1.16.0", "1.16.0-beta", false],
    [" 1 .16", "1.15", true],
    ["1..1", "1.0.0", true],
    ["1.15.0", "1.16.0", false],
  ])("%j newer than %j: %s", (candidate, base, expected) => {
    expect(isNewerVersion(candidate, base)).toBe(expected);
  });

  it("throws a type error when an argument is not a text", () => {
    expect(() => (isNewerVersion as (a?: unknown, b?: unknown) => boolean)("1.0.0")).toThrow(
      TypeError,
    );
    expect(() => (isNewerVersion as (a?: unknown, b?: unknown) => boolean)(2, "1.0.0")).toThrow(
      TypeError,
    );
  });
});

describe("sha256Hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    // Two UTF-8 bytes, so a hash of UTF-16 code units or Latin-1 would differ.
    ["£", "b4fe151e413445357b1c0935e7cf04a429492ebd23dc62bfadb2f898c431c1fd"],
  ])("hashes the UTF-8 bytes of %j as lower-case hex", async (text, expected) => {
    expect(await sha256Hex(text)).toBe(expected);
  });
});

describe("parseActiveOtaBundle", () => {
  it.each([
    ["{}"],
    ["[]"],
    ["null"],
    ["not json"],
    ['"text"'],
    [record({ sha256: 42 })],
    [record({ version: null })],
  ])("gives null for %s", (text) => {
    expect(parseActiveOtaBundle(text)).toBeNull();
  });

  it("fills a missing or null attempts count with 0 and drops other members", () => {
    expect(parseActiveOtaBundle(record({ attempts: null, extra: true }))).toEqual({
      version: "1.16.0",
      file: "app-1.16.0.js",
      sha256: BUNDLE_SHA256,
      attempts: 0,
    });
    expect(parseActiveOtaBundle(record({}))?.attempts).toBe(0);
  });

  it("takes an attempts count it cannot read as used up", () => {
    expect(parseActiveOtaBundle(record({ attempts: "1" }))?.attempts).toBe(2);
  });
});

describe("loadStagedOtaBundle", () => {
  const bundleFiles = (active: string, bundle = BUNDLE_TEXT) => ({
    [ACTIVE]: active,
    [`${FOLDER}/app-1.16.0.js`]: bundle,
  });

  it("does nothing outside the host", async () => {
    expect(await loadStagedOtaBundle()).toBeNull();
  });

  it("resolves null and writes nothing when there is no active.json", async () => {
    const { fake, folder } = installOtaHost({});
    expect(await loadStagedOtaBundle()).toBeNull();
    expect(commandsOf(fake)).toEqual(["ota_cache_dir", "ota_file_exists"]);
    expect(folder.has(ACTIVE)).toBe(false);
  });

  it.each([
    ["the cleared record", "{}"],
    ["an empty array", "[]"],
    ["null", "null"],
    ["text that is not JSON", "staged"],
    ["a numeric sha256", record({ sha256: 7 })],
  ])("clears %s and resolves null", async (_name, active) => {
    const { fake, folder } = installOtaHost(bundleFiles(active));
    expect(await loadStagedOtaBundle()).toBeNull();
    expect(commandsOf(fake)).toEqual(["ota_cache_dir", "ota_file_exists", "ota_read", "ota_save"]);
    expect(folder.get(ACTIVE)).toBe("{}");
  });

  it.each([
    ["attempts reached 2", bundleFiles(record({ attempts: 2 }))],
    ["attempts past 2", bundleFiles(record({ attempts: 5 }))],
    ["a version equal to the native one", bundleFiles(record({ version: "1.15.0" }))],
    ["a version that reads as the native one", bundleFiles(record({ version: "v1.15" }))],
    ["an older version", bundleFiles(record({ version: "1.9.9" }))],
    ["a missing bundle file", { [ACTIVE]: record({}) }],
    ["a bundle changed by one byte", bundleFiles(record({}), `${BUNDLE_TEXT} `)],
    ["an upper-case stored hash", bundleFiles(record({ sha256: BUNDLE_SHA256.toUpperCase() }))],
  ])("refuses %s: resolves null and leaves active.json cleared", async (_name, files) => {
    const { folder } = installOtaHost(files);
    expect(await loadStagedOtaBundle()).toBeNull();
    expect(folder.get(ACTIVE)).toBe("{}");
  });

  it("runs a bundle that passes every check, counting the attempt first, in eight calls", async () => {
    const { fake, folder } = installOtaHost(bundleFiles(record({ extra: "dropped" })));
    expect(await loadStagedOtaBundle()).toBe(BUNDLE_TEXT);
    expect(fake.calls).toEqual([
      { cmd: "ota_cache_dir", args: {} },
      { cmd: "ota_file_exists", args: { path: ACTIVE } },
      { cmd: "ota_read", args: { path: ACTIVE } },
      { cmd: "ota_native_version", args: {} },
      { cmd: "ota_cache_dir", args: {} },
      { cmd: "ota_file_exists", args: { path: `${FOLDER}/app-1.16.0.js` } },
      { cmd: "ota_read", args: { path: `${FOLDER}/app-1.16.0.js` } },
      {
        cmd: "ota_save",
        args: {
          path: ACTIVE,
          content: `{"version":"1.16.0","file":"app-1.16.0.js","sha256":"${BUNDLE_SHA256}","attempts":1}`,
        },
      },
    ]);
    expect(folder.get(ACTIVE)).toBe(
      `{"version":"1.16.0","file":"app-1.16.0.js","sha256":"${BUNDLE_SHA256}","attempts":1}`,
    );
  });

  it("runs a bundle at its second start and writes attempts 2", async () => {
    const { folder } = installOtaHost(bundleFiles(record({ attempts: 1 })));
    expect(await loadStagedOtaBundle()).toBe(BUNDLE_TEXT);
    expect(parseActiveOtaBundle(folder.get(ACTIVE) ?? "")?.attempts).toBe(2);
  });

  it("counts the attempt of an empty bundle and returns its empty text", async () => {
    const { folder } = installOtaHost(bundleFiles(record({ sha256: await sha256Hex("") }), ""));
    expect(await loadStagedOtaBundle()).toBe("");
    expect(parseActiveOtaBundle(folder.get(ACTIVE) ?? "")?.attempts).toBe(1);
  });

  describe("when a command call fails", () => {
    let active: string;
    beforeEach(() => {
      active = record({ attempts: 1 });
    });

    it.each([
      ["ota_cache_dir", "Failed to resolve cache dir: no local app data"],
      ["ota_file_exists", "invalid args `path` for command `ota_file_exists`"],
      ["ota_read", "Failed to read: stream did not contain valid UTF-8"],
      ["ota_native_version", "Command ota_native_version not found"],
    ])("rejects with the text of %s and leaves active.json as it was", async (cmd, text) => {
      const { folder } = installOtaHost(bundleFiles(active), { failing: { [cmd]: text } });
      await expect(loadStagedOtaBundle()).rejects.toBe(text);
      expect(folder.get(ACTIVE)).toBe(active);
    });

    it("rejects when the path rule refuses a file that leads out of the folder", async () => {
      const outside = record({ file: "../elsewhere.js" });
      const { folder } = installOtaHost(bundleFiles(outside), {
        refusePath: (path) => path.includes(".."),
      });
      await expect(loadStagedOtaBundle()).rejects.toMatch(/outside the OTA cache folder/);
      expect(folder.get(ACTIVE)).toBe(outside);
    });

    it("rejects when the save that counts the attempt fails, so the bundle does not run", async () => {
      const { folder } = installOtaHost(bundleFiles(active), {
        failing: { ota_save: "Failed to save: denied" },
      });
      await expect(loadStagedOtaBundle()).rejects.toBe("Failed to save: denied");
      expect(folder.get(ACTIVE)).toBe(active);
    });

    it("ignores a failed clearing save and still resolves null", async () => {
      const { folder } = installOtaHost(bundleFiles("{}x"), {
        failing: { ota_save: "Failed to save: denied" },
      });
      expect(await loadStagedOtaBundle()).toBeNull();
      expect(folder.get(ACTIVE)).toBe("{}x");
    });
  });
});

describe("markOtaBooted", () => {
  it("does nothing outside the host", async () => {
    await expect(markOtaBooted()).resolves.toBeUndefined();
  });

  it("sets the attempts of a record naming this bundle's version back to 0", async () => {
    const { folder } = installOtaHost({
      [ACTIVE]: record({ version: "1.15.0", attempts: 1, extra: 1 }),
    });
    await markOtaBooted();
    expect(folder.get(ACTIVE)).toBe(
      `{"version":"1.15.0","file":"app-1.16.0.js","sha256":"${BUNDLE_SHA256}","attempts":0}`,
    );
  });

  it.each([
    ["attempts already 0", record({ version: "1.15.0", attempts: 0 })],
    ["attempts missing", record({ version: "1.15.0" })],
    ["another version", record({ version: "1.16.0", attempts: 1 })],
    ["the same version written differently", record({ version: "v1.15.0", attempts: 1 })],
    ["an invalid record", "{}"],
  ])("writes nothing for %s", async (_name, active) => {
    const { fake, folder } = installOtaHost({ [ACTIVE]: active });
    await markOtaBooted();
    expect(commandsOf(fake)).not.toContain("ota_save");
    expect(folder.get(ACTIVE)).toBe(active);
  });

  it("writes nothing when there is no active.json", async () => {
    const { fake, folder } = installOtaHost({});
    await markOtaBooted();
    expect(commandsOf(fake)).toEqual(["ota_cache_dir", "ota_file_exists"]);
    expect(folder.size).toBe(0);
  });

  it.each(["ota_cache_dir", "ota_read", "ota_save"])("swallows a failure of %s", async (cmd) => {
    installOtaHost(
      { [ACTIVE]: record({ version: "1.15.0", attempts: 1 }) },
      { failing: { [cmd]: "boom" } },
    );
    await expect(markOtaBooted()).resolves.toBeUndefined();
  });
});
