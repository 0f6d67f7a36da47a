import { describe, expect, it, vi } from "vitest";
import { lazyImport } from "./lazy-import";

// The step remembers what it added for the life of the page, so each case uses its own paths.
let fileCount = 0;
function uniquePaths() {
  fileCount += 1;
  return { script: `/assets/main-${fileCount}.js`, styles: `/assets/main-${fileCount}.css` };
}

const linkFor = (href: string) =>
  document.head.querySelector<HTMLLinkElement>(`link[href="${href}"]`);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("lazyImport", () => {
  it("preloads the script, waits for the style sheet, then imports", async () => {
    const { script, styles } = uniquePaths();
    const load = vi.fn(async () => "module");
    const imported = lazyImport(load, [script, styles]);

    const preload = linkFor(script);
    const sheet = linkFor(styles);
    expect(preload).toMatchObject({ rel: "modulepreload", as: "script", crossOrigin: "" });
    expect(sheet).toMatchObject({ rel: "stylesheet", crossOrigin: "" });
    expect(preload?.compareDocumentPosition(sheet as Node)).toBe(Node.DOCUMENT_POSITION_FOLLOWING);

    await settle();
    expect(load).not.toHaveBeenCalled();
    sheet?.dispatchEvent(new Event("load"));
    await expect(imported).resolves.toBe("module");
    expect(load).toHaveBeenCalledOnce();
  });

  it("fails without importing when the style sheet does not load", async () => {
    const { script, styles } = uniquePaths();
    const load = vi.fn(async () => "module");
    const imported = lazyImport(load, [script, styles]);
    linkFor(styles)?.dispatchEvent(new Event("error"));
    await expect(imported).rejects.toThrow(new Error(`Unable to preload CSS for ${styles}`));
    expect(load).not.toHaveBeenCalled();
  });

  it("adds no file a second time", async () => {
    const { script, styles } = uniquePaths();
    const first = lazyImport(async () => 1, [script, styles]);
    linkFor(styles)?.dispatchEvent(new Event("load"));
    await first;

    await expect(lazyImport(async () => 2, [script, styles])).resolves.toBe(2);
    expect(document.head.querySelectorAll(`link[href="${script}"]`)).toHaveLength(1);
    expect(document.head.querySelectorAll(`link[href="${styles}"]`)).toHaveLength(1);
  });

  it("imports a script-only module without waiting for anything", async () => {
    const { script } = uniquePaths();
    await expect(lazyImport(async () => "binding", [script])).resolves.toBe("binding");
  });
});
