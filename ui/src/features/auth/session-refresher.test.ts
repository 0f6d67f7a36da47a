import { beforeEach, describe, expect, test, vi } from "vitest";
import { jsonAnswer, sessionHost, sessionWith } from "@/features/auth/fake-session";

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
