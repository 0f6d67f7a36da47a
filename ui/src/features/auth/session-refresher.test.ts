import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { jsonAnswer, sessionHost, sessionWith } from "@/features/auth/fake-session";
import { answerAfter } from "@/lib/api/fake-transport";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);

const renewed = { accessToken: "a2", refreshToken: "r2", expiresAt: "later" };

async function signedIn(answers: unknown[], missingToken?: "rejected" | "unavailable") {
  const session = sessionWith(answers, missingToken);
  await session.tokenStorage.setTokens("a1", "r1", "soon");
  return session;
}

beforeEach(() => {
  sessionHost.reset();
});

describe("SessionRefresher", () => {
  test("a renewal holds and stores the new tokens", async () => {
    const { sessionRefresher, tokenStorage, sent } = await signedIn([jsonAnswer(renewed)]);
    await expect(sessionRefresher.refreshSession()).resolves.toBe("refreshed");
    expect(sent()).toEqual([
      { url: "/api/auth/refresh", method: "POST", body: '{"refreshToken":"r1"}' },
    ]);
    expect(tokenStorage.getAccessToken()).toBe("a2");
    expect(sessionHost.stored).toEqual(renewed);
  });

  test("a refresh answered 401 clears the tokens; handleTokenExpired then calls onRejected", async () => {
    const { sessionRefresher, tokenStorage, onRejected } = await signedIn([
      jsonAnswer({ message: "expired" }, 401),
    ]);
    await sessionRefresher.handleTokenExpired();
    expect(onRejected).toHaveBeenCalledTimes(1);
    expect(tokenStorage.getRefreshToken()).toBeNull();
    expect(sessionHost.stored).toBeNull();
  });

  test.each([
    ["403", jsonAnswer({}, 403)],
    ["400", jsonAnswer({}, 400)],
    ["500", jsonAnswer({}, 500)],
    ["no answer", new TypeError("Failed to fetch")],
  ])("a refresh failing with %s is 'unavailable' and keeps the tokens", async (_, failure) => {
    const { sessionRefresher, tokenStorage } = await signedIn([failure]);
    await expect(sessionRefresher.refreshSession()).resolves.toBe("unavailable");
    expect(tokenStorage.getAccessToken()).toBe("a1");
    expect(sessionHost.stored?.accessToken).toBe("a1");
  });

  test("a renewal whose save fails is 'unavailable' with the new tokens in memory only", async () => {
    const { sessionRefresher, tokenStorage } = await signedIn([jsonAnswer(renewed)]);
    sessionHost.failing.add("session_tokens_save");
    await expect(sessionRefresher.refreshSession()).resolves.toBe("unavailable");
    expect(tokenStorage.getAccessToken()).toBe("a2");
    expect(sessionHost.stored?.accessToken).toBe("a1");
  });

  test("callers during one renewal share it; a later call starts another", async () => {
    const { sessionRefresher, sent } = await signedIn([
      jsonAnswer(renewed),
      jsonAnswer({ ...renewed, accessToken: "a3" }),
    ]);
    const results = await Promise.all([
      sessionRefresher.refreshSession(),
      sessionRefresher.refreshSession(),
    ]);
    expect(results).toEqual(["refreshed", "refreshed"]);
    expect(sent()).toHaveLength(1);
    await sessionRefresher.refreshSession();
    expect(sent()).toHaveLength(2);
  });

  test.each([
    ["unavailable", "unavailable", "a1"],
    ["rejected", "rejected", null],
  ] as const)(
    "without a refresh token the result is missingToken (%s)",
    async (missingToken, result, accessToken) => {
      const { sessionRefresher, tokenStorage, sent } = await signedIn([], missingToken);
      await tokenStorage.setTokens("a1", "");
      await expect(sessionRefresher.refreshSession()).resolves.toBe(result);
      expect(tokenStorage.getAccessToken()).toBe(accessToken);
      expect(sent()).toEqual([]);
    },
  );
});

describe("SessionRefresher against sign-out and sign-in", () => {
  const RENEWAL_MS = 1000;
  const answered = () => new Response(null, { status: 204 });
  const renewedLate = () => answerAfter(RENEWAL_MS, jsonAnswer(renewed));
  const signInAnswer = { accessToken: "b1", refreshToken: "rb1", expiresAt: "x", user: {} };
  /** Lets the requests sent so far go out and the answers due by then arrive. */
  const elapse = (ms = 0) => vi.advanceTimersByTimeAsync(ms);

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test("a renewal answered after a sign-out is dropped and its refresh token revoked", async () => {
    const { sessionRefresher, tokenStorage, authApi, sent } = await signedIn([
      renewedLate(),
      answered(),
      answered(),
    ]);
    const result = sessionRefresher.refreshSession();
    await elapse();
    await authApi.logout();
    await elapse(RENEWAL_MS);

    await expect(result).resolves.toBe("unavailable");
    expect([tokenStorage.getAccessToken(), tokenStorage.getRefreshToken()]).toEqual([null, null]);
    expect(sessionHost.stored).toBeNull();
    expect(sent().map(({ url, body }) => `${url} ${body}`)).toEqual([
      '/api/auth/refresh {"refreshToken":"r1"}',
      '/api/auth/revoke {"refreshToken":"r1"}',
      '/api/auth/revoke {"refreshToken":"r2"}',
    ]);
  });

  test.each([
    ["new tokens", renewedLate, ["r2"]],
    ["401", () => answerAfter(RENEWAL_MS, jsonAnswer({}, 401)), []],
  ])(
    "a renewal answered with %s after another user signed in leaves that user's tokens",
    async (_, renewal, revoked) => {
      const { sessionRefresher, tokenStorage, authApi, sent } = await signedIn([
        renewal(),
        jsonAnswer(signInAnswer),
        answered(),
      ]);
      const result = sessionRefresher.refreshSession();
      await elapse();
      await authApi.login({ email: "bea@example.test", password: "pw" });
      await elapse(RENEWAL_MS);

      await expect(result).resolves.not.toBe("refreshed");
      expect(tokenStorage.getAccessToken()).toBe("b1");
      expect(sessionHost.stored).toEqual({
        accessToken: "b1",
        refreshToken: "rb1",
        expiresAt: "x",
      });
      const revokes = sent().filter(({ url }) => url === "/api/auth/revoke");
      expect(revokes.map(({ body }) => JSON.parse(String(body)).refreshToken)).toEqual(revoked);
    },
  );

  test("renewals of the next session do not join one still running for a signed-out session", async () => {
    const { sessionRefresher, tokenStorage, authApi } = await signedIn([
      renewedLate(),
      answered(), // the sign-out's revoke of r1
      jsonAnswer(signInAnswer),
      answerAfter(
        RENEWAL_MS,
        jsonAnswer({ accessToken: "b2", refreshToken: "rb2", expiresAt: "y" }),
      ),
      answered(), // the dropped renewal's revoke of r2
    ]);
    const firstSession = [sessionRefresher.refreshSession(), sessionRefresher.refreshSession()];
    await elapse();
    await authApi.logout();
    await authApi.login({ email: "bea@example.test", password: "pw" });
    const nextSession = sessionRefresher.refreshSession();
    await elapse(RENEWAL_MS / 2);
    expect(sessionRefresher.refreshSession()).toBe(nextSession);

    await elapse(RENEWAL_MS);
    await expect(Promise.all(firstSession)).resolves.toEqual(["unavailable", "unavailable"]);
    await expect(nextSession).resolves.toBe("refreshed");
    expect(tokenStorage.getAccessToken()).toBe("b2");
    expect(sessionHost.stored).toEqual({ accessToken: "b2", refreshToken: "rb2", expiresAt: "y" });
  });
});
