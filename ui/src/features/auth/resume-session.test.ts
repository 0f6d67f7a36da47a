import { beforeEach, describe, expect, test, vi } from "vitest";
import { jsonAnswer, sessionHost, sessionWith } from "@/features/auth/fake-session";
import { tokenWith } from "@/features/auth/fake-token";
import { resumeSession } from "@/features/auth/resume-session";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);

const nowSeconds = () => Math.floor(Date.now() / 1000);
const expired = () => tokenWith({ sub: "u1", email: "old@example.test", exp: nowSeconds() - 1 });
const current = () =>
  tokenWith({ sub: "u1", email: "zoe@example.test", given_name: "Zoë", exp: nowSeconds() + 600 });
const stored = (accessToken: string, refreshToken = "r1") => ({
  accessToken,
  refreshToken,
  expiresAt: "x",
});

beforeEach(() => {
  sessionHost.reset();
});

describe("resumeSession", () => {
  test("nothing stored: signed out, nothing sent", async () => {
    const { tokenStorage, sessionRefresher, sent } = sessionWith([]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toBeNull();
    expect(sent()).toEqual([]);
  });

  test.each([
    ["no dot", "opaque"],
    ["an undecodable payload", "a.%%%.c"],
  ])("a token with %s: signed out and the tokens cleared", async (_, token) => {
    sessionHost.stored = stored(token);
    const { tokenStorage, sessionRefresher } = sessionWith([]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toBeNull();
    expect(sessionHost.stored).toBeNull();
    expect(tokenStorage.getAccessToken()).toBeNull();
  });

  test("a token that has not expired resumes without a request", async () => {
    sessionHost.stored = stored(current());
    const { tokenStorage, sessionRefresher, sent } = sessionWith([]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toMatchObject({
      email: "zoe@example.test",
      firstName: "Zoë",
    });
    expect(sent()).toEqual([]);
  });

  test("an expired token is renewed and the new token's claims are used", async () => {
    sessionHost.stored = stored(expired());
    const { tokenStorage, sessionRefresher, sent } = sessionWith([
      jsonAnswer({ accessToken: current(), refreshToken: "r2", expiresAt: "y" }),
    ]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toMatchObject({
      email: "zoe@example.test",
    });
    expect(sent().map((r) => r.url)).toEqual(["/api/auth/refresh"]);
  });

  test("an expired token whose renewal is answered 401: signed out, store empty", async () => {
    sessionHost.stored = stored(expired());
    const { tokenStorage, sessionRefresher } = sessionWith([jsonAnswer({}, 401)]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toBeNull();
    expect(sessionHost.stored).toBeNull();
  });

  test.each([
    ["the server unreachable", [new TypeError("Failed to fetch")], "r1", 1],
    ["a renewal answered 500", [jsonAnswer({}, 500)], "r1", 1],
    ["a renewal answered 403", [jsonAnswer({}, 403)], "r1", 1],
    ["no refresh token stored", [], "", 0],
  ])(
    "an expired token with %s resumes with the expired claims",
    async (_, answers, refreshToken, requests) => {
      const token = expired();
      sessionHost.stored = stored(token, refreshToken);
      const { tokenStorage, sessionRefresher, sent } = sessionWith(answers);
      await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toMatchObject({
        email: "old@example.test",
      });
      expect(sent()).toHaveLength(requests);
      expect(sessionHost.stored?.accessToken).toBe(token);
    },
  );

  test("a renewal that returns an unreadable token: signed out and the tokens cleared", async () => {
    sessionHost.stored = stored(expired());
    const { tokenStorage, sessionRefresher } = sessionWith([
      jsonAnswer({ accessToken: "garbage", refreshToken: "r2" }),
    ]);
    await expect(resumeSession(tokenStorage, sessionRefresher)).resolves.toBeNull();
    expect(sessionHost.stored).toBeNull();
  });
});
