// The update handles that the updater facility opens in the host, counted by the fake host while
// the banner runs with its real checks and bindings.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sha256Hex } from "@/boot/staged-bundle";
import { installFakeOtaHost, type FakeOtaHost } from "./fake-ota-host";
import { OTA_MANIFEST_URL } from "./ota-check";
import { UpdateBanner } from "./update-banner";

// The bindings themselves, loaded before the clock is faked.
const bindings = vi.hoisted(async () => ({
  updater: await import("@/bindings/updater"),
  process: await import("@/bindings/process"),
}));
vi.mock("@/bindings/load-bindings", () => ({
  loadUpdaterBinding: async () => (await bindings).updater,
  loadProcessBinding: async () => (await bindings).process,
}));

const FIVE_SECONDS = 5_000;
const THIRTY_MINUTES = 30 * 60 * 1000;
const BUNDLE_URL = "https://cdn.example.net/app-1.17.0.js";
const BUNDLE_TEXT = "console.log('1.17.0');";
// A bundle that needs a newer host, so every check asks the updater facility.
const MANIFEST = JSON.stringify({
  version: "1.17.0",
  minNativeVersion: "1.17.0",
  url: BUNDLE_URL,
  hash: await sha256Hex(BUNDLE_TEXT),
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The host with a native update on offer; its download-and-install answers as `install` says. */
function hostWithNativeUpdate(install: () => unknown = () => null): FakeOtaHost {
  return installFakeOtaHost({
    server: { [OTA_MANIFEST_URL]: MANIFEST, [BUNDLE_URL]: BUNDLE_TEXT },
    nativeUpdate: "1.17.2",
    facility: (cmd) => (cmd === "updater.download_and_install" ? install() : null),
  });
}

async function pressInstall() {
  fireEvent.click(screen.getByRole("button", { name: "Install now" }));
  await advance(0);
}

describe("update handles", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("stay closed across the checks that keep offering a native update", async () => {
    const host = hostWithNativeUpdate();
    render(<UpdateBanner />);
    await advance(FIVE_SECONDS);
    expect(screen.getByText("Version 1.17.2 is ready to install")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    await advance(2 * THIRTY_MINUTES);

    expect(host.commands().filter((cmd) => cmd === "updater.check")).toHaveLength(3);
    expect(host.openHandles()).toBe(0);
  });

  it.each([
    ["installs and restarts", () => null, "process.restart"],
    [
      "fails",
      () => {
        throw "signature verification failed";
      },
      "resources.close",
    ],
  ])("are closed when the install %s", async (_, install, lastCommand) => {
    const host = hostWithNativeUpdate(install);
    render(<UpdateBanner />);
    await advance(FIVE_SECONDS);
    await pressInstall();

    expect(host.commands().at(-1)).toBe(lastCommand);
    expect(host.openHandles()).toBe(0);
  });

  it("are closed when an install ends after the banner is gone", async () => {
    let finishInstall = () => {};
    const host = hostWithNativeUpdate(
      () => new Promise<void>((_, reject) => (finishInstall = () => reject("download aborted"))),
    );
    const view = render(<UpdateBanner />);
    await advance(FIVE_SECONDS);
    await pressInstall();
    expect(host.openHandles()).toBe(1);

    view.unmount();
    finishInstall();
    await advance(0);
    expect(host.openHandles()).toBe(0);
  });
});
