import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "@/test/fake-bridge";
import { runBootLoader } from "./boot-loader";
import { embeddedFiles } from "./embedded-files";
import { lazyImport } from "./lazy-import";
import { loadStagedOtaBundle } from "./staged-bundle";

vi.mock("./lazy-import", () => ({ lazyImport: vi.fn(async () => undefined) }));
vi.mock("./staged-bundle", () => ({ loadStagedOtaBundle: vi.fn() }));

const stagedBundle = vi.mocked(loadStagedOtaBundle);
const embeddedImport = vi.mocked(lazyImport);

function headScripts(): HTMLScriptElement[] {
  return [...document.head.querySelectorAll("script")];
}

describe("runBootLoader", () => {
  let consoleError: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    document.head.replaceChildren();
    embeddedImport.mockClear();
    stagedBundle.mockReset();
    consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("imports the embedded build with its style sheet outside the host, without asking for a staged bundle", async () => {
    await runBootLoader();
    expect(stagedBundle).not.toHaveBeenCalled();
    expect(embeddedImport).toHaveBeenCalledOnce();
    expect(embeddedImport.mock.calls[0]?.[1]).toEqual([
      embeddedFiles.mainScript,
      embeddedFiles.mainStyleSheet,
    ]);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each([
    ["no staged bundle", null],
    ["an empty bundle text", ""],
  ])("imports the embedded build inside the host for %s, silently", async (_name, result) => {
    installFakeBridge();
    stagedBundle.mockResolvedValue(result);
    await runBootLoader();
    expect(embeddedImport).toHaveBeenCalledOnce();
    expect(headScripts()).toHaveLength(0);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("runs a staged bundle as a classic script in the head instead of the embedded build", async () => {
    installFakeBridge();
    stagedBundle.mockResolvedValue("window.started = true;");
    await runBootLoader();
    const [script, ...others] = headScripts();
    expect(others).toHaveLength(0);
    expect(script?.hasAttribute("type")).toBe(false);
    expect(script?.text).toBe("window.started = true;");
    expect(embeddedImport).not.toHaveBeenCalled();
    expect(document.head.querySelectorAll("link")).toHaveLength(0);
  });

  it("logs a failed staged-bundle path and starts the embedded build", async () => {
    installFakeBridge();
    stagedBundle.mockRejectedValue("Failed to resolve cache dir: no local app data");
    await runBootLoader();
    expect(consoleError).toHaveBeenCalledWith(
      "[OTA] boot loader failed; starting embedded build",
      "Failed to resolve cache dir: no local app data",
    );
    expect(embeddedImport).toHaveBeenCalledOnce();
  });

  it("leaves a failure of the embedded build to the caller", async () => {
    embeddedImport.mockRejectedValueOnce(new Error("Unable to preload CSS for /assets/main.css"));
    await expect(runBootLoader()).rejects.toThrow("Unable to preload CSS for /assets/main.css");
  });
});
