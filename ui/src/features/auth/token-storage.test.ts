import { beforeEach, describe, expect, test, vi } from "vitest";
import { TokenStorage } from "@/features/auth/token-storage";

const host = vi.hoisted(() => ({
  present: true,
  invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(),
}));
vi.mock("@/boot/host-bridge", () => ({ invoke: host.invoke, isHostRuntime: () => host.present }));

/** Host commands that answer only when the test says so, in any order. */
function heldCommands() {
  const pending: {
    cmd: string;
    args: unknown;
    resolve: (v: unknown) => void;
    reject: (e: unknown) => void;
  }[] = [];
  host.invoke.mockImplementation(
    (cmd, args) => new Promise((resolve, reject) => pending.push({ cmd, args, resolve, reject })),
  );
  return pending;
}

beforeEach(() => {
  host.present = true;
  host.invoke.mockReset();
});

describe("TokenStorage", () => {
  test("loads once per page life and takes the stored fields", async () => {
    host.invoke.mockResolvedValue({
      accessToken: "a1",
      refreshToken: null,
      expiresAt: "2026-01-01T00:00:00Z",
    });
    const storage = new TokenStorage();
    await Promise.all([storage.loadTokens(), storage.loadTokens()]);
    await storage.loadTokens();
    expect(host.invoke).toHaveBeenCalledTimes(1);
    expect(host.invoke).toHaveBeenCalledWith("session_tokens_load");
    expect([storage.getAccessToken(), storage.getRefreshToken()]).toEqual(["a1", null]);
  });

  test.each([
    ["a null answer", () => Promise.resolve(null)],
    ["a failed command", () => Promise.reject("store locked")],
  ])("%s leaves the memory empty without failing", async (_, answer) => {
    host.invoke.mockImplementation(answer);
    const storage = new TokenStorage();
    await expect(storage.loadTokens()).resolves.toBeUndefined();
    expect(storage.getAccessToken()).toBeNull();
  });

  test("store commands go one at a time in call order, while the memory changes at once", async () => {
    const pending = heldCommands();
    const storage = new TokenStorage();
    const saved = storage.setTokens("a2", "r2");
    const cleared = storage.clearTokens();
    expect(storage.getAccessToken()).toBeNull();

    await vi.waitFor(() => expect(pending).toHaveLength(1));
    expect(pending[0]).toMatchObject({
      cmd: "session_tokens_save",
      args: { accessToken: "a2", refreshToken: "r2", expiresAt: null },
    });
    await Promise.resolve();
    expect(pending).toHaveLength(1); // the clear waits for the save's answer

    pending[0]?.reject("disk full");
    await expect(saved).rejects.toBe("disk full");
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    expect(pending[1]?.cmd).toBe("session_tokens_clear");
    pending[1]?.resolve(null);
    await expect(cleared).resolves.toBeUndefined();
  });

  test("a failed save keeps the new tokens in memory", async () => {
    host.invoke.mockRejectedValue("disk full");
    const storage = new TokenStorage();
    await expect(storage.setTokens("a3", "r3", 123)).rejects.toBe("disk full");
    expect([storage.getAccessToken(), storage.getRefreshToken()]).toEqual(["a3", "r3"]);
  });

  test("outside the host only the memory changes", async () => {
    host.present = false;
    const storage = new TokenStorage();
    await storage.loadTokens();
    await storage.setTokens("a4", "r4", null);
    expect(storage.getRefreshToken()).toBe("r4");
    await storage.clearTokens();
    expect(storage.getRefreshToken()).toBeNull();
    expect(host.invoke).not.toHaveBeenCalled();
  });
});
