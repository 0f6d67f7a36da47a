import { beforeEach, describe, expect, test, vi } from "vitest";
import { jsonAnswer, sessionHost, sessionWith } from "@/features/auth/fake-session";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);

const user = { id: "u1", email: "zoe@example.test" };
const signInAnswer = {
  accessToken: "a1",
  refreshToken: "r1",
  expiresAt: "2026-05-01T10:00:00Z",
  user,
};

beforeEach(() => {
  sessionHost.reset();
});

describe("AuthApi", () => {
  test("login posts the credentials, stores the tokens and returns the answer", async () => {
    const { authApi, sent } = sessionWith([jsonAnswer(signInAnswer)]);
    await expect(authApi.login({ email: "zoe@example.test", password: " pw " })).resolves.toEqual(
      signInAnswer,
    );
    expect(sent()).toEqual([
      {
        url: "/api/auth/login",
        method: "POST",
        body: '{"email":"zoe@example.test","password":" pw "}',
      },
    ]);
    expect(sessionHost.stored).toEqual({
      accessToken: "a1",
      refreshToken: "r1",
      expiresAt: "2026-05-01T10:00:00Z",
    });
  });

  test("login fails with the store's text when the tokens cannot be kept", async () => {
    const { authApi } = sessionWith([jsonAnswer(signInAnswer)]);
    sessionHost.failing.add("session_tokens_save");
    await expect(authApi.login({ email: "e", password: "p" })).rejects.toBe("store failed");
  });

  test.each([
    ["answered", new Response(null, { status: 204 })],
    ["failing", new TypeError("Failed to fetch")],
    ["answered 401", jsonAnswer({}, 401)],
  ])(
    "logout clears the tokens first, then revokes the refresh token (revoke %s)",
    async (_, revokeAnswer) => {
      const { authApi, tokenStorage, sent } = sessionWith([revokeAnswer]);
      await tokenStorage.setTokens("a1", "r1", null);
      await expect(authApi.logout()).resolves.toBeUndefined();
      expect(sessionHost.stored).toBeNull();
      expect(sent()).toEqual([
        { url: "/api/auth/revoke", method: "POST", body: '{"refreshToken":"r1"}' },
      ]);
      const commands = sessionHost.invoke.mock.calls.map(([cmd]) => cmd);
      expect(commands.at(-1)).toBe("session_tokens_clear");
    },
  );

  test("logout without a refresh token sends no revoke", async () => {
    const { authApi, sent } = sessionWith([]);
    await authApi.logout();
    expect(sent()).toEqual([]);
  });

  test("logout whose clear fails sends no revoke and fails", async () => {
    const { authApi, tokenStorage, sent } = sessionWith([]);
    await tokenStorage.setTokens("a1", "r1", null);
    sessionHost.failing.add("session_tokens_clear");
    await expect(authApi.logout()).rejects.toBe("store failed");
    expect(sent()).toEqual([]);
    expect(tokenStorage.getRefreshToken()).toBeNull();
  });
});
