// @vitest-environment node
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

const root = resolve(import.meta.dirname, "..");
let outDir: string;
const read = (file: string) => readFile(join(outDir, file), "utf8");

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), "page-build-"));
  vi.spyOn(console, "log").mockImplementation(() => {});
  await build({
    root,
    configFile: join(root, "vite.config.ts"),
    logLevel: "silent",
    build: { outDir },
  });
}, 120_000);

afterAll(async () => {
  await rm(outDir, { recursive: true, force: true });
});

describe("page build", () => {
  it("produces exactly the six page files, wired to each other by their hashed paths", async () => {
    const assets = (await readdir(join(outDir, "assets"))).sort();
    expect(await readdir(outDir)).toEqual(expect.arrayContaining(["index.html", "assets"]));
    expect(await readdir(outDir)).toHaveLength(2);
    expect(assets).toHaveLength(5);
    expect(assets.filter((file) => /^index-[\w-]+\.js$/.test(file))).toHaveLength(3);
    const mainScript = assets.find((file) => /^main-[\w-]+\.js$/.test(file));
    const mainStyleSheet = assets.find((file) => /^main-[\w-]+\.css$/.test(file));
    expect(mainScript && mainStyleSheet).toBeTruthy();

    const html = await read("index.html");
    const bootLoader =
      /<script type="module" crossorigin src="\/assets\/(index-[\w-]+\.js)"><\/script>/.exec(
        html,
      )?.[1];
    expect(bootLoader).toBeDefined();
    expect(html).not.toMatch(/<link/);

    const bootCode = await read(`assets/${bootLoader}`);
    expect(bootCode).toContain(`"/assets/${mainScript}"`);
    expect(bootCode).toContain(`"/assets/${mainStyleSheet}"`);
    expect(bootCode).toContain("Unable to preload CSS for");
    expect(bootCode).not.toContain("__vitePreload");

    const bindings = assets.filter((file) => file.startsWith("index-") && file !== bootLoader);
    const exportsOf = async (file: string) =>
      /export\{([^}]*)\}/.exec(await read(`assets/${file}`))?.[1] ?? "";
    const bindingExports = await Promise.all(bindings.map(exportsOf));
    expect(bindingExports.some((list) => /as relaunch/.test(list) && /as exit/.test(list))).toBe(
      true,
    );
    expect(bindingExports.some((list) => /as check/.test(list))).toBe(true);

    for (const file of [mainScript, ...bindings]) {
      const code = await read(`assets/${file}`);
      expect(code).toContain(`from"./${bootLoader}"`);
      expect(code).not.toContain("__EMBEDDED_FILE__");
    }
  });
});
