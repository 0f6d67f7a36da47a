import { describe, expect, it } from "vitest";
import { installFakeBridge } from "@/test/fake-bridge";
import { exit, relaunch } from "./process";
import { check, type DownloadEvent } from "./updater";

describe("process binding", () => {
  it("restarts and exits through the process facility", async () => {
    const fake = installFakeBridge();
    await relaunch();
    await exit(3);
    await exit();
    expect(fake.calls).toEqual([
      { cmd: "process.restart", args: {} },
      { cmd: "process.exit", args: { code: 3 } },
      { cmd: "process.exit", args: { code: 0 } },
    ]);
  });

  it("passes a refusal on as the host's text", async () => {
    installFakeBridge(() => {
      throw "Command process.restart not allowed by ACL";
    });
    await expect(relaunch()).rejects.toBe("Command process.restart not allowed by ACL");
  });
});

describe("updater binding", () => {
  const metadata = {
    rid: 4,
    currentVersion: "1.15.0",
    version: "1.16.0",
    date: "2026-12-14 18:40:00.0 +00:00:00",
    body: "Fixes",
    rawJson: { version: "1.16.0" },
  };

  it("answers null when there is no newer native version", async () => {
    const fake = installFakeBridge(() => null);
    await expect(check()).resolves.toBeNull();
    expect(fake.calls).toEqual([{ cmd: "updater.check", args: {} }]);
  });

  it("wraps the host's answer in an update that downloads with a progress channel and closes", async () => {
    const fake = installFakeBridge((cmd, args) => {
      if (cmd === "updater.check") return metadata;
      if (cmd === "updater.download_and_install") {
        // The host's events may overtake each other; the channel restores their order.
        const { id } = args.onEvent as { id: number };
        fake.send(id, { index: 1, message: { event: "Progress", data: { chunkLength: 10 } } });
        fake.send(id, { index: 0, message: { event: "Started", data: { contentLength: 10 } } });
        fake.send(id, { index: 2, message: { event: "Finished" } });
        fake.send(id, { index: 3, end: true });
      }
      return null;
    });

    const update = await check();
    expect(update).toMatchObject({ ...metadata, rid: 4 });

    const events: DownloadEvent[] = [];
    await update?.downloadAndInstall((event) => events.push(event));
    expect(events.map(({ event }) => event)).toEqual(["Started", "Progress", "Finished"]);
    const install = fake.calls.find(({ cmd }) => cmd === "updater.download_and_install");
    expect(JSON.parse(JSON.stringify(install?.args))).toEqual({
      rid: 4,
      onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/),
    });

    await update?.close();
    expect(fake.calls.at(-1)).toEqual({ cmd: "resources.close", args: { rid: 4 } });
  });
});
