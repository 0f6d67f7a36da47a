import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent } from "@/bindings/updater";
import { installFakeBridge } from "@/test/fake-bridge";
import type { ShownUpdate } from "./find-update";
import { UpdateBanner } from "./update-banner";

const fakes = vi.hoisted(() => ({
  findUpdate: vi.fn(),
  check: vi.fn(),
  relaunch: vi.fn(),
  loadProcessBinding: vi.fn(),
}));
vi.mock("./find-update", () => ({ findUpdate: fakes.findUpdate }));
vi.mock("@/bindings/load-bindings", () => ({
  loadUpdaterBinding: async () => ({ check: fakes.check }),
  loadProcessBinding: fakes.loadProcessBinding,
}));

const FIVE_SECONDS = 5_000;
const THIRTY_MINUTES = 30 * 60 * 1000;
const OTA_UPDATE: ShownUpdate = { version: "1.16.0", mode: "ota" };
const NATIVE_UPDATE: ShownUpdate = { version: "1.17.2", mode: "native" };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets the banner's awaited calls that are already answered run to their end. */
const settle = () => act(async () => {});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** Mounts the banner inside the host and lets its first check find `update`. */
async function mountShowing(update: ShownUpdate) {
  fakes.findUpdate.mockResolvedValue(update);
  render(<UpdateBanner />);
  await advance(FIVE_SECONDS);
}

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

/** A native update whose download waits for the test to play its events and its end. */
function pendingNativeUpdate(version = "1.17.2") {
  const download = deferred<void>();
  let onEvent: (event: DownloadEvent) => void = () => {};
  const update = {
    version,
    downloadAndInstall: vi.fn((handler: (event: DownloadEvent) => void) => {
      onEvent = handler;
      return download.promise;
    }),
    close: vi.fn(async () => {}),
  };
  const send = (...events: DownloadEvent[]) => act(() => events.forEach((event) => onEvent(event)));
  return { update, download, send };
}

const started = (contentLength?: number | null): DownloadEvent => ({
  event: "Started",
  data: contentLength === undefined ? {} : { contentLength },
});
const progress = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});
const FINISHED: DownloadEvent = { event: "Finished" };

const progressWidth = () => screen.getByTestId("update-progress").style.width;

describe("UpdateBanner", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installFakeBridge();
    fakes.findUpdate.mockResolvedValue(null);
    fakes.check.mockResolvedValue(null);
    fakes.relaunch.mockReturnValue(new Promise(() => {}));
    fakes.loadProcessBinding.mockResolvedValue({ relaunch: fakes.relaunch });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  describe("checks", () => {
    it("never checks nor shows outside the host", async () => {
      vi.unstubAllGlobals();
      fakes.findUpdate.mockResolvedValue(OTA_UPDATE);
      const { container } = render(<UpdateBanner />);
      await advance(2 * THIRTY_MINUTES);
      expect(fakes.findUpdate).not.toHaveBeenCalled();
      expect(container.innerHTML).toBe("");
    });

    it("checks 5 s after mount, then every 30 minutes counted from the mount", async () => {
      const { container } = render(<UpdateBanner />);
      await advance(FIVE_SECONDS - 1);
      expect(fakes.findUpdate).not.toHaveBeenCalled();
      await advance(1);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(1);
      await advance(THIRTY_MINUTES - FIVE_SECONDS - 1);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(1);
      await advance(1);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(2);
      await advance(THIRTY_MINUTES);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(3);
      expect(container.innerHTML).toBe("");
    });

    it("stops checking when it is removed", async () => {
      const { unmount } = render(<UpdateBanner />);
      unmount();
      await advance(THIRTY_MINUTES);
      expect(fakes.findUpdate).not.toHaveBeenCalled();
    });

    it("skips a check that comes due while the previous one still runs", async () => {
      const slow = deferred<ShownUpdate | null>();
      fakes.findUpdate.mockReturnValueOnce(slow.promise);
      render(<UpdateBanner />);
      await advance(THIRTY_MINUTES);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(1);

      await act(async () => slow.resolve(null));
      await advance(THIRTY_MINUTES);
      expect(fakes.findUpdate).toHaveBeenCalledTimes(2);
    });

    it("logs a failed check, shows nothing, and checks again at the next time", async () => {
      const log = vi.spyOn(console, "error").mockImplementation(() => {});
      const failure = new Error("OTA bundle hash mismatch for v1.16.0");
      fakes.findUpdate.mockRejectedValueOnce(failure);
      const { container } = render(<UpdateBanner />);
      await advance(FIVE_SECONDS);
      expect(log).toHaveBeenCalledWith("[Updater] update check failed:", failure);
      expect(container.innerHTML).toBe("");

      fakes.findUpdate.mockResolvedValue(OTA_UPDATE);
      await advance(THIRTY_MINUTES);
      expect(screen.getByText("Update available")).not.toBeNull();
    });
  });

  describe("offer", () => {
    it.each([
      ["a staged bundle", OTA_UPDATE, "Version 1.16.0 is ready — restart to apply", "Restart now"],
      ["a native update", NATIVE_UPDATE, "Version 1.17.2 is ready to install", "Install now"],
    ])("offers %s", async (_, update, description, action) => {
      await mountShowing(update);
      expect(screen.getByText("Update available")).not.toBeNull();
      expect(screen.getByText(description)).not.toBeNull();
      expect(screen.getByRole("button", { name: action })).not.toBeNull();
      expect(screen.getByRole("button", { name: "Later" })).not.toBeNull();
    });

    it.each(["Later", "Close"])(
      "is dismissed by %s and comes back at the next find",
      async (name) => {
        await mountShowing(OTA_UPDATE);
        click(name);
        expect(screen.queryByText("Update available")).toBeNull();

        await advance(THIRTY_MINUTES);
        expect(screen.getByText("Version 1.16.0 is ready — restart to apply")).not.toBeNull();
      },
    );

    it("stays dismissed while checks find nothing", async () => {
      await mountShowing(OTA_UPDATE);
      click("Later");
      fakes.findUpdate.mockResolvedValue(null);
      await advance(THIRTY_MINUTES);
      expect(screen.queryByText("Update available")).toBeNull();
    });

    it("replaces the offer, mode included, with what a later check finds", async () => {
      await mountShowing(OTA_UPDATE);
      fakes.findUpdate.mockResolvedValue(NATIVE_UPDATE);
      await advance(THIRTY_MINUTES);
      expect(screen.getByText("Version 1.17.2 is ready to install")).not.toBeNull();
      expect(screen.queryByRole("button", { name: "Restart now" })).toBeNull();
    });
  });

  describe("Restart now", () => {
    it("restarts through the process binding, busy and not dismissable meanwhile", async () => {
      await mountShowing(OTA_UPDATE);
      click("Restart now");
      await settle();
      expect(fakes.relaunch).toHaveBeenCalledTimes(1);
      expect(screen.getByText("Restarting…")).not.toBeNull();
      expect(screen.queryByRole("button")).toBeNull();
      expect(screen.queryByTestId("update-progress")).toBeNull();
    });

    it.each([
      ["a plain-text rejection", "Command process.restart not allowed by ACL", "Restart failed"],
      [
        "an error object",
        new Error("Unable to preload the process binding"),
        "Unable to preload the process binding",
      ],
    ])("shows %s and offers the buttons again", async (_, failure, shown) => {
      fakes.relaunch.mockRejectedValue(failure);
      await mountShowing(OTA_UPDATE);
      click("Restart now");
      await settle();
      expect(screen.getByText(shown)).not.toBeNull();
      expect(screen.getByRole("button", { name: "Restart now" })).not.toBeNull();
    });

    it("shows the message of a binding that fails to load", async () => {
      fakes.loadProcessBinding.mockRejectedValue(new Error("Unable to load the process binding"));
      await mountShowing(OTA_UPDATE);
      click("Restart now");
      await settle();
      expect(screen.getByText("Unable to load the process binding")).not.toBeNull();
    });

    it("clears the last error when it is tried again", async () => {
      fakes.relaunch.mockRejectedValueOnce("refused");
      await mountShowing(OTA_UPDATE);
      click("Restart now");
      await settle();
      click("Restart now");
      await settle();
      expect(screen.queryByText("Restart failed")).toBeNull();
      expect(screen.getByText("Restarting…")).not.toBeNull();
    });
  });

  describe("Install now", () => {
    /** Offers a native update and presses "Install now"; the fresh check answers `update`. */
    async function startInstall(update: unknown) {
      fakes.check.mockResolvedValue(update);
      await mountShowing(NATIVE_UPDATE);
      click("Install now");
      await settle();
    }

    it("installs what a fresh check answers, with progress, then restarts", async () => {
      const { update, download, send } = pendingNativeUpdate("1.17.3");
      await startInstall(update);

      expect(update.downloadAndInstall).toHaveBeenCalledTimes(1);
      expect(screen.getByText("Downloading... 0%")).not.toBeNull();
      expect(screen.queryByRole("button")).toBeNull();

      await send(started(1000), progress(125));
      expect(screen.getByText("Downloading... 13%")).not.toBeNull();
      expect(progressWidth()).toBe("13%");
      await send(progress(870));
      // 99.5 % rounds up, so the installing text comes before "Finished".
      expect(screen.getByText("Installing...")).not.toBeNull();
      await send(FINISHED);
      expect(progressWidth()).toBe("100%");
      expect(fakes.relaunch).not.toHaveBeenCalled();

      await act(async () => download.resolve());
      expect(fakes.relaunch).toHaveBeenCalledTimes(1);
      expect(screen.getByText("Installing...")).not.toBeNull();
    });

    it.each([
      ["no size", started()],
      ["a size of null", started(null)],
    ])("keeps the percentage at 0 with %s until the download finishes", async (_, start) => {
      const { update, send } = pendingNativeUpdate();
      await startInstall(update);
      await send(start, progress(4096), progress(4096));
      expect(screen.getByText("Downloading... 0%")).not.toBeNull();
      expect(progressWidth()).toBe("0%");
      await send(FINISHED);
      expect(screen.getByText("Installing...")).not.toBeNull();
    });

    it("goes back to the buttons, with no error, when the fresh check finds nothing", async () => {
      await startInstall(null);
      expect(screen.getByRole("button", { name: "Install now" })).not.toBeNull();
      expect(screen.queryByText("Update failed")).toBeNull();
    });

    const downloading = (outcome: () => Promise<void>) => ({
      version: "1.17.2",
      downloadAndInstall: vi.fn(outcome),
      close: vi.fn(async () => {}),
    });

    it.each([
      [
        "the fresh check rejects",
        () => fakes.check.mockRejectedValue("Could not fetch a valid release JSON"),
        "Update failed",
      ],
      [
        "the download rejects",
        () =>
          fakes.check.mockResolvedValue(
            downloading(() => Promise.reject("Download request failed with status: 404 Not Found")),
          ),
        "Update failed",
      ],
      [
        "the restart after the install rejects",
        () => {
          fakes.check.mockResolvedValue(downloading(() => Promise.resolve()));
          fakes.relaunch.mockRejectedValue("Command process.restart not allowed");
        },
        "Update failed",
      ],
      [
        "the updater binding fails to load",
        () => fakes.check.mockRejectedValue(new Error("Unable to preload the updater binding")),
        "Unable to preload the updater binding",
      ],
    ])("shows the failure when %s", async (_, arrange, shown) => {
      await mountShowing(NATIVE_UPDATE);
      arrange();
      click("Install now");
      await settle();
      expect(screen.getByText(shown)).not.toBeNull();
      expect(screen.getByRole("button", { name: "Install now" })).not.toBeNull();
    });

    it("shows the percentage of a failed attempt until the next one reports progress", async () => {
      const first = pendingNativeUpdate();
      await startInstall(first.update);
      await first.send(started(100), progress(40));
      await act(async () => first.download.reject("connection reset"));
      expect(screen.getByText("Update failed")).not.toBeNull();

      const second = pendingNativeUpdate();
      fakes.check.mockResolvedValue(second.update);
      click("Install now");
      await settle();
      expect(screen.queryByText("Update failed")).toBeNull();
      expect(screen.getByText("Downloading... 40%")).not.toBeNull();
      await second.send(started(100), progress(10));
      expect(screen.getByText("Downloading... 10%")).not.toBeNull();
    });

    it("stays busy when a check finds another update meanwhile", async () => {
      const { update } = pendingNativeUpdate();
      await startInstall(update);
      fakes.findUpdate.mockResolvedValue(OTA_UPDATE);
      await advance(THIRTY_MINUTES);
      expect(screen.getByText("Version 1.16.0 is ready — restart to apply")).not.toBeNull();
      expect(screen.getByText("Restarting…")).not.toBeNull();
      expect(screen.queryByRole("button")).toBeNull();
    });
  });
});
