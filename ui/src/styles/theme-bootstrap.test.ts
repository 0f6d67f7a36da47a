import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";

// The inline script of the page shell, run as the web view would run it while parsing the head.
const pageShell = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");
const bootstrap = /<script>([\s\S]*?)<\/script>/.exec(pageShell)?.[1] ?? "";

function runBootstrap(): void {
  try {
    new Function(bootstrap)();
  } catch {
    // A script that throws stops there, as in the page.
  }
}

const isDark = () => document.documentElement.classList.contains("dark");

describe("theme bootstrap", () => {
  afterEach(() => {
    document.documentElement.classList.remove("dark");
    localStorage.clear();
  });

  it.each([
    ["absent", null, true],
    ["dark", "dark", true],
    ["Light", "Light", true],
    ["the empty text", "", true],
    ["light", "light", false],
  ])("stored theme %s gives dark %s", (_name, stored, dark) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    runBootstrap();
    expect(isDark()).toBe(dark);
  });

  it("leaves the light values in place when local storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    runBootstrap();
    expect(isDark()).toBe(false);
  });
});
