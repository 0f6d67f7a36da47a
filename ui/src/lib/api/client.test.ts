import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createApiClient, type ApiClientOptions } from "@/lib/api/client";
import { ApiError, AppError } from "@/lib/api/errors";
import type { FetchLike } from "@/lib/api/fetch-with-retry";
import { queuedTransport, TEST_BASE_URL as BASE } from "@/lib/api/fake-transport";

function answer(status: number, body: string | null = null, statusText = "") {
  return new Response(body, { status, statusText });
}

const json = (value: unknown, status = 200) => answer(status, JSON.stringify(value));

function setup(answers: unknown[], options: Partial<ApiClientOptions> = {}) {
  const transport = queuedTransport(answers);
  const client = createApiClient({ baseUrl: BASE, customFetch: transport, ...options });
  return { client, transport };
}

const initOf = (transport: ReturnType<typeof setup>["transport"], call = 0) =>
  transport.mock.calls[call]?.[1];
const headersOf = (transport: ReturnType<typeof setup>["transport"], call = 0) =>
  initOf(transport, call)?.headers as Record<string, string>;

describe("JSON requests", () => {
  test("send the JSON headers, the bearer token and the body to the base URL followed by the path", async () => {
    const { client, transport } = setup([json({ ok: 1 })], { getToken: () => "tok" });
    await expect(client.post("/api/things?x=1", { a: 1 })).resolves.toEqual({ ok: 1 });
    const [url, init] = transport.mock.calls[0]!;
    expect(url).toBe("http://stock.test/api/things?x=1");
    expect(init).toMatchObject({ method: "POST", body: '{"a":1}' });
    expect(headersOf(transport)).toEqual({
      "Content-Type": "application/json",
      "Accept-Encoding": "identity",
      Authorization: "Bearer tok",
    });
  });

  test.each([
    ["an empty token", () => ""],
    ["no token", () => null],
  ])("%s sends no Authorization header", async (_, getToken) => {
    const { client, transport } = setup([json([])], { getToken });
    await client.get("/api/x");
    expect(headersOf(transport)).not.toHaveProperty("Authorization");
    expect(initOf(transport)?.body).toBeUndefined();
  });

  test("a POST without a body still carries the JSON content type", async () => {
    const { client, transport } = setup([json({})]);
    await client.post("/api/invoice-imports/b1/commit");
    expect(initOf(transport)).toMatchObject({ method: "POST", body: undefined });
    expect(headersOf(transport)["Content-Type"]).toBe("application/json");
  });

  test.each([
    ["204", answer(204)],
    ["200 with an empty body", answer(200, "")],
  ])("an answer %s gives nothing", async (_, response) => {
    const { client } = setup([response]);
    await expect(client.get("/api/x")).resolves.toBeUndefined();
  });

  test("a success answer that is not JSON fails with the parser's error", async () => {
    const { client } = setup([answer(200, "<html>")]);
    await expect(client.get("/api/x")).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("error answers", () => {
  test.each([
    [
      "502 without JSON: the status text",
      answer(502, "<html>", "Bad Gateway"),
      "Bad Gateway",
      "SERVER",
    ],
    [
      "404 with a message",
      json({ message: "Batch not found" }, 404),
      "Batch not found",
      "NOT_FOUND",
    ],
    [
      "400 without a message: the default",
      json({ errors: [] }, 400),
      "Request failed",
      "VALIDATION",
    ],
    [
      "409 with a null message: the default",
      json({ message: null }, 409),
      "Request failed",
      "UNKNOWN",
    ],
    ["422 with an empty message", json({ message: "" }, 422), "", "VALIDATION"],
    ["a status without reason phrase and no JSON", answer(499, "oops"), "", "UNKNOWN"],
    [
      "an empty body: the status text",
      answer(500, null, "Internal Server Error"),
      "Internal Server Error",
      "SERVER",
    ],
  ])("%s", async (_, response, message, kind) => {
    const { client } = setup([response]);
    const error = await client.get("/api/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, kind, status: response.status });
  });
});

describe("transport failures", () => {
  test.each([
    ["an error object keeps its message", new TypeError("Failed to fetch"), "Failed to fetch"],
    [
      "a plain facility text gets the default message",
      "error sending request",
      "Network error — please check your connection.",
    ],
  ])("%s and is not retried", async (_, failure, message) => {
    const { client, transport } = setup([failure]);
    const error = await client.get("/api/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AppError);
    expect(error).toMatchObject({ kind: "NETWORK", message });
    expect(transport).toHaveBeenCalledTimes(1);
  });
});

describe("timing", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test("answers 429 are retried after 500, 1000 and 2000 ms; the fourth is final", async () => {
    const tooMany = () => answer(429, "slow down", "Too Many Requests");
    const { client, transport } = setup([tooMany(), tooMany(), tooMany(), tooMany()]);
    const result = client.get("/api/x").catch((e: unknown) => e);

    for (const [wait, callsAfter] of [
      [500, 2],
      [1000, 3],
      [2000, 4],
    ] as const) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(transport).toHaveBeenCalledTimes(callsAfter - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(transport).toHaveBeenCalledTimes(callsAfter);
    }
    expect(await result).toMatchObject({
      name: "ApiError",
      status: 429,
      kind: "UNKNOWN",
      message: "Too Many Requests",
    });
    expect(vi.getTimerCount()).toBe(0);
  });

  test("an attempt whose head has not arrived after 15000 ms fails as a network error", async () => {
    const transport = vi.fn<FetchLike>(
      (_url, init) =>
        new Promise((_resolve, reject) => {
          init?.signal?.addEventListener("abort", () =>
            reject(new Error("The operation was aborted.")),
          );
        }),
    );
    const client = createApiClient({ baseUrl: BASE, customFetch: transport });
    const result = client.get("/api/x").catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(initOf(transport)?.signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toMatchObject({
      name: "AppError",
      kind: "NETWORK",
      message: "The operation was aborted.",
    });
  });

  test("a body that takes longer than the time-out is read to the end", async () => {
    let push!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (push = c) });
    const { client } = setup([new Response(body, { status: 200 })]);
    const result = client.get("/api/x");
    await vi.advanceTimersByTimeAsync(60_000);
    push.enqueue(new TextEncoder().encode('{"late":true}'));
    push.close();
    await expect(result).resolves.toEqual({ late: true });
  });

  test("an upload has no time-out but is retried after 429", async () => {
    const { client, transport } = setup([answer(429), json({ id: "b1" }, 201)], {
      getToken: () => "tok",
    });
    const form = new FormData();
    const result = client.uploadFile("/api/invoice-imports", form);
    await vi.advanceTimersByTimeAsync(500);
    await expect(result).resolves.toEqual({ id: "b1" });
    expect(transport).toHaveBeenCalledTimes(2);
    const init = initOf(transport, 1);
    expect(init?.signal).toBeUndefined();
    expect(init).toMatchObject({
      method: "POST",
      body: form,
      headers: { Authorization: "Bearer tok" },
    });
    expect(Object.keys(init?.headers ?? {})).toEqual(["Authorization"]);
  });
});

describe("uploads", () => {
  test.each([
    ["an error answer without a message", json({}, 413), "Upload failed"],
    ["an error answer with a message", json({ message: "Not a PDF" }, 400), "Not a PDF"],
  ])("%s", async (_, response, message) => {
    const { client } = setup([response]);
    await expect(client.uploadFile("/api/invoice-imports", new FormData())).rejects.toMatchObject({
      message,
    });
  });

  test.each([
    ["204", answer(204)],
    ["an empty 200", answer(200, "")],
  ])("a success answer %s fails with the parser's error", async (_, response) => {
    const { client } = setup([response]);
    await expect(client.uploadFile("/api/invoice-imports", new FormData())).rejects.toBeInstanceOf(
      SyntaxError,
    );
  });
});

describe("session renewal after 401", () => {
  test("requests answered 401 together share one renewal and are each repeated once with the new token", async () => {
    let token = "old";
    let finishRenewal!: () => void;
    const onTokenExpired = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finishRenewal = () => {
            token = "new";
            resolve();
          };
        }),
    );
    const { client, transport } = setup([answer(401), answer(401), json("a"), json("b")], {
      getToken: () => token,
      onTokenExpired,
    });
    const results = Promise.all([client.get("/api/a"), client.get("/api/b")]);
    await vi.waitFor(() => expect(onTokenExpired).toHaveBeenCalled());
    await vi.waitFor(() => expect(transport).toHaveBeenCalledTimes(2));
    finishRenewal();
    await expect(results).resolves.toEqual(["a", "b"]);
    expect(onTokenExpired).toHaveBeenCalledTimes(1);
    expect(transport).toHaveBeenCalledTimes(4);
    expect(headersOf(transport, 2).Authorization).toBe("Bearer new");
    expect(headersOf(transport, 3).Authorization).toBe("Bearer new");
  });

  test("a repeat answered 401 is final, and without a token it carries no Authorization header", async () => {
    let token: string | null = "old";
    const onTokenExpired = vi.fn(async () => {
      token = null;
    });
    const { client, transport } = setup([answer(401), json({ message: "Sign in again" }, 401)], {
      getToken: () => token,
      onTokenExpired,
    });
    await expect(client.get("/api/x")).rejects.toMatchObject({
      status: 401,
      kind: "UNAUTHORIZED",
      message: "Sign in again",
    });
    expect(onTokenExpired).toHaveBeenCalledTimes(1);
    expect(headersOf(transport, 1)).not.toHaveProperty("Authorization");
  });

  test("a failing renewal reaches the caller unchanged and nothing is repeated", async () => {
    const failure = new Error("store broke");
    const { client, transport } = setup([answer(401)], {
      onTokenExpired: () => Promise.reject(failure),
    });
    await expect(client.get("/api/x")).rejects.toBe(failure);
    expect(transport).toHaveBeenCalledTimes(1);
  });

  test("a client without onTokenExpired fails at once with the 401", async () => {
    const { client, transport } = setup([json({ message: "Invalid email or password." }, 401)]);
    await expect(client.post("/api/auth/login", {})).rejects.toMatchObject({
      status: 401,
      message: "Invalid email or password.",
    });
    expect(transport).toHaveBeenCalledTimes(1);
  });

  test("a 401 after the renewal settled starts a new one", async () => {
    const onTokenExpired = vi.fn(async () => {});
    const { client } = setup([answer(401), json(1), answer(401), json(2)], { onTokenExpired });
    await client.get("/api/a");
    await client.get("/api/b");
    expect(onTokenExpired).toHaveBeenCalledTimes(2);
  });
});
