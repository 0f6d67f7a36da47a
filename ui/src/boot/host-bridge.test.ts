import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "@/test/fake-bridge";
import { Channel, Resource, invoke, isHostRuntime } from "./host-bridge";

describe("isHostRuntime", () => {
  it("looks for the bridge afresh on every call, whatever its value", () => {
    expect(isHostRuntime()).toBe(false);
    vi.stubGlobal("__BRINDLEWHARF_BRIDGE__", undefined);
    expect(isHostRuntime()).toBe(true);
  });
});

describe("invoke", () => {
  it("hands name, arguments and options to the bridge unchanged, with empty arguments by default", async () => {
    const { bridge } = installFakeBridge(() => ({ ok: true }));
    const bytes = new Uint8Array([1, 2]);
    await expect(
      invoke("http.fetch", { data: bytes }, { headers: { "X-Id": "1" } }),
    ).resolves.toEqual({ ok: true });
    await invoke("ota_cache_dir");
    expect(bridge.invoke).toHaveBeenNthCalledWith(
      1,
      "http.fetch",
      { data: bytes },
      { headers: { "X-Id": "1" } },
    );
    expect(bridge.invoke).toHaveBeenNthCalledWith(2, "ota_cache_dir", {}, undefined);
  });

  it("rejects with the host's plain error text", async () => {
    installFakeBridge(() => {
      throw "Command ota_reed not found";
    });
    await expect(invoke("ota_reed")).rejects.toBe("Command ota_reed not found");
  });

  it("rejects outside the host", async () => {
    await expect(invoke("ota_cache_dir")).rejects.toThrow(Error);
  });
});

describe("Channel", () => {
  it("travels as its callback number and hands messages over in index order", () => {
    const fake = installFakeBridge();
    const received: string[] = [];
    const channel = new Channel<string>((message) => received.push(message));
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);

    fake.send(channel.id, { index: 2, message: "c" });
    fake.send(channel.id, { index: 0, message: "a" });
    expect(received).toEqual(["a"]);
    fake.send(channel.id, { index: 1, message: "b" });
    expect(received).toEqual(["a", "b", "c"]);
  });

  it("ends only once every message below the end marker was handed over", () => {
    const fake = installFakeBridge();
    const received: number[] = [];
    const channel = new Channel<number>();
    channel.onmessage = (message) => received.push(message);

    fake.send(channel.id, { index: 2, end: true });
    fake.send(channel.id, { index: 1, message: 11 });
    expect(fake.registeredCallbacks()).toContain(channel.id);
    fake.send(channel.id, { index: 0, message: 10 });
    expect(received).toEqual([10, 11]);
    expect(fake.registeredCallbacks()).not.toContain(channel.id);
    expect(fake.bridge.unregisterCallback).toHaveBeenCalledOnce();
  });

  it("ends at once on an end marker with nothing outstanding", () => {
    const fake = installFakeBridge();
    const channel = new Channel();
    fake.send(channel.id, { index: 0, end: true });
    expect(fake.bridge.unregisterCallback).toHaveBeenCalledWith(channel.id);
  });
});

describe("Resource", () => {
  it("keeps its id and releases the host's object on close", async () => {
    const fake = installFakeBridge();
    const resource = new Resource(7);
    expect(resource.rid).toBe(7);
    await resource.close();
    expect(fake.calls).toEqual([{ cmd: "resources.close", args: { rid: 7 } }]);
  });
});
