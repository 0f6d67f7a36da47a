// @vitest-environment node
import { beforeEach, describe, expect, test, vi } from "vitest";
import { createApiClient } from "@/lib/api/client";
import { ApiError } from "@/lib/api/errors";
import { hostFetch } from "@/lib/api/host-fetch";

const host = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(),
}));
vi.mock("@/boot/host-bridge", () => ({ invoke: host.invoke, isHostRuntime: () => true }));

const REQUEST_ID = 7;
const BODY_ID = 9;
const bytes = (text: string, flag: number) => [...new TextEncoder().encode(text), flag];
const piece = (values: number[]) => new Uint8Array(values).buffer;

interface Head {
  status: number;
  statusText: string;
  headers?: [string, string][];
}

interface FakeHost {
  head?: Head;
  /** The heads of the answers to successive sends, each with a body id of its own; then `head`. */
  heads?: Head[];
  pieces?: (number[] | Error | string)[];
  /** Leaves the send unanswered until the request is cancelled, then rejects it. */
  holdSend?: boolean;
  /** Leaves reads unanswered. */
  holdReads?: boolean;
}

function fakeHost({
  head = { status: 200, statusText: "OK" },
  heads = [],
  pieces = [[1]],
  holdSend,
  holdReads,
}: FakeHost = {}) {
  const queue = [...pieces];
  const nextHeads = [...heads];
  let sends = 0;
  let rejectSend: (reason: string) => void = () => {};
  host.invoke.mockImplementation(async (cmd, args) => {
    switch (cmd) {
      case "http.fetch":
        return REQUEST_ID;
      case "http.fetch_send": {
        if (holdSend) return new Promise((_, reject) => (rejectSend = reject));
        const answered = nextHeads.shift() ?? head;
        const rid = BODY_ID + sends++;
        return { ...answered, headers: answered.headers ?? [], url: "https://final.test/x", rid };
      }
      case "http.fetch_cancel":
        rejectSend("request cancelled by the page");
        return null;
      case "http.fetch_read_body": {
        if (holdReads) return new Promise(() => {});
        const next = queue.shift();
        if (Array.isArray(next)) return piece(next);
        throw next;
      }
      case "http.fetch_cancel_body":
        return null;
      default:
        throw new Error(`unexpected command ${cmd} ${JSON.stringify(args)}`);
    }
  });
}

const commands = () => host.invoke.mock.calls.map(([cmd]) => cmd);

/** The body ids the host handed out that were neither read to their end flag nor released. */
async function bodiesLeftWithTheHost(): Promise<number[]> {
  const held = new Set<number>();
  for (const [index, [cmd, args]] of host.invoke.mock.calls.entries()) {
    const result = host.invoke.mock.results[index];
    if (result?.type !== "return") continue;
    const answer: unknown = await Promise.resolve(result.value).catch(() => undefined);
    const { rid } = args as { rid: number };
    if (cmd === "http.fetch_send") held.add((answer as { rid: number }).rid);
    if (cmd === "http.fetch_cancel_body") held.delete(rid);
    if (cmd === "http.fetch_read_body" && answer instanceof ArrayBuffer) {
      if (new Uint8Array(answer).at(-1) === 1) held.delete(rid);
    }
  }
  return [...held];
}

const clientConfig = () =>
  (
    host.invoke.mock.calls.find(([cmd]) => cmd === "http.fetch")?.[1] as {
      clientConfig: Record<string, unknown>;
    }
  ).clientConfig;

beforeEach(() => {
  host.invoke.mockReset();
});

describe("hostFetch request", () => {
  test("a GET goes with its headers as pairs and no body", async () => {
    fakeHost();
    await hostFetch("http://stock.test/api/x?q=1", {
      method: "GET",
      headers: {
        "Content-Type": "application/json",
        "Accept-Encoding": "identity",
        Authorization: "Bearer t",
      },
    });
    expect(clientConfig()).toEqual({
      method: "GET",
      url: "http://stock.test/api/x?q=1",
      headers: [
        ["accept-encoding", "identity"],
        ["authorization", "Bearer t"],
        ["content-type", "application/json"],
      ],
      data: null,
    });
  });

  test("a JSON body travels as its bytes", async () => {
    fakeHost();
    await hostFetch("http://stock.test/api/x", {
      method: "POST",
      body: '{"name":"Zoë"}',
      headers: { "Content-Type": "application/json" },
    });
    const data = clientConfig().data as Uint8Array;
    expect(new TextDecoder().decode(data)).toBe('{"name":"Zoë"}');
  });

  test("a form body brings its multipart content type with the boundary", async () => {
    fakeHost();
    const form = new FormData();
    form.append(
      "file",
      new File(["%PDF-1.4"], "scan 1.pdf", { type: "application/pdf" }),
      "scan 1.pdf",
    );
    await hostFetch("http://stock.test/api/invoice-imports", {
      method: "POST",
      body: form,
      headers: { Authorization: "Bearer t" },
    });
    const config = clientConfig();
    const contentType = new Map(config.headers as [string, string][]).get("content-type");
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentType ?? "")?.[1];
    expect(boundary).toBeTruthy();
    const text = new TextDecoder().decode(config.data as Uint8Array);
    expect(text).toContain(`--${boundary}`);
    expect(text).toContain('filename="scan 1.pdf"');
    expect(text).toContain("%PDF-1.4");
  });
});

describe("hostFetch answer", () => {
  test("the body is read piece by piece until the end flag", async () => {
    fakeHost({
      head: { status: 201, statusText: "Created", headers: [["content-type", "application/json"]] },
      pieces: [bytes('{"id":', 0), bytes('"b1"}', 0), [1]],
    });
    const response = await hostFetch("http://stock.test/api/x");
    expect(response).toMatchObject({
      status: 201,
      statusText: "Created",
      url: "https://final.test/x",
    });
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(commands()).not.toContain("http.fetch_read_body"); // read only when the caller reads
    await expect(response.text()).resolves.toBe('{"id":"b1"}');
    expect(commands().filter((c) => c === "http.fetch_read_body")).toHaveLength(3);
    expect(commands()).not.toContain("http.fetch_cancel_body");
  });

  test("an answer ending in flag 1 drops the bytes before it", async () => {
    fakeHost({ pieces: [bytes("ab", 0), bytes("zz", 1)] });
    await expect((await hostFetch("http://stock.test/x")).text()).resolves.toBe("ab");
  });

  test("a character split between pieces is decoded whole", async () => {
    // "£1" is C2 A3 31 in UTF-8.
    fakeHost({ pieces: [[0xc2, 0], [0xa3, 0x31, 0], [1]] });
    await expect((await hostFetch("http://stock.test/x")).text()).resolves.toBe("£1");
  });

  test.each([101, 103, 204, 205, 304])(
    "a %i has no body: nothing is read, and the host lets it go at once",
    async (status) => {
      fakeHost({ head: { status, statusText: "" } });
      const response = await hostFetch("http://stock.test/x");
      expect(response.body).toBeNull();
      expect(commands()).toEqual(["http.fetch", "http.fetch_send", "http.fetch_cancel_body"]);
      expect(host.invoke).toHaveBeenLastCalledWith("http.fetch_cancel_body", { rid: BODY_ID });
    },
  );

  test("a header the platform refuses fails the fetch and releases the body", async () => {
    fakeHost({ head: { status: 200, statusText: "OK", headers: [["bad name", "x"]] } });
    await expect(hostFetch("http://stock.test/x")).rejects.toThrow(TypeError);
    expect(await bodiesLeftWithTheHost()).toEqual([]);
  });

  test("a failed read fails the body with the host's text and releases it", async () => {
    fakeHost({ pieces: [bytes("ab", 0), "connection reset"] });
    const response = await hostFetch("http://stock.test/x");
    await expect(response.text()).rejects.toBe("connection reset");
    expect(host.invoke).toHaveBeenLastCalledWith("http.fetch_cancel_body", { rid: BODY_ID });
  });

  test("a reader that abandons the body releases it", async () => {
    fakeHost({ pieces: [bytes("ab", 0), bytes("cd", 0)] });
    const reader = (await hostFetch("http://stock.test/x")).body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(host.invoke).toHaveBeenLastCalledWith("http.fetch_cancel_body", { rid: BODY_ID });
  });
});

describe("hostFetch answers outside 200 to 299", () => {
  // The web platform's Response cannot hold 1xx or 600 and above; they are error answers all the same.
  test.each([
    [100, "Continue", [[1]], "Continue", "UNKNOWN"],
    [101, "Switching Protocols", [], "Switching Protocols", "UNKNOWN"],
    [103, "Early Hints", [], "Early Hints", "UNKNOWN"],
    [302, "Found", [[1]], "Found", "UNKNOWN"],
    [599, "", [bytes('{"message":"proxy gave up"}', 0), [1]], "proxy gave up", "SERVER"],
    [600, "", [bytes("not json", 0), [1]], "", "SERVER"],
    [999, "", [bytes("{}", 0), [1]], "Request failed", "SERVER"],
  ])(
    "a status %i reaches the caller as an ApiError with that status",
    async (status, statusText, pieces, message, kind) => {
      fakeHost({ head: { status, statusText }, pieces });
      const client = createApiClient({ baseUrl: "http://stock.test", customFetch: hostFetch });
      const failure: unknown = await client.get("/api/x").catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject({ status, message, kind });
    },
  );
});

// The host holds each answer until the page reads it to its end or releases it; the client leaves
// none behind, whichever answers it drops.
describe("the client over hostFetch", () => {
  const ok = { status: 200, statusText: "OK" };
  test.each([
    ["an answer 204", [{ status: 204, statusText: "No Content" }], {}],
    ["a 429 before the answer", [{ status: 429, statusText: "Too Many Requests" }, ok], {}],
    [
      "a 401 before the renewed answer",
      [{ status: 401, statusText: "Unauthorized" }, ok],
      { onTokenExpired: () => Promise.resolve() },
    ],
    ["an error answer", [{ status: 409, statusText: "Conflict" }], {}],
  ])("%s leaves no body with the host", async (_, heads, options) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      fakeHost({ heads, pieces: [bytes("{}", 0), [1]] });
      const client = createApiClient({
        baseUrl: "http://stock.test",
        customFetch: hostFetch,
        ...options,
      });
      const result = client.get("/api/x").catch(() => "failed");
      await vi.runAllTimersAsync();
      await result;
      expect(await bodiesLeftWithTheHost()).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("hostFetch cancellation", () => {
  test("an already aborted signal fails before any command", async () => {
    fakeHost();
    await expect(hostFetch("http://stock.test/x", { signal: AbortSignal.abort() })).rejects.toThrow(
      "Request cancelled",
    );
    expect(host.invoke).not.toHaveBeenCalled();
  });

  test("an abort during the send cancels the request; the send's failure is the result", async () => {
    fakeHost({ holdSend: true });
    const controller = new AbortController();
    const result = hostFetch("http://stock.test/x", { signal: controller.signal });
    await vi.waitFor(() => expect(commands()).toContain("http.fetch_send"));
    controller.abort();
    await expect(result).rejects.toBe("request cancelled by the page");
    expect(host.invoke).toHaveBeenCalledWith("http.fetch_cancel", { rid: REQUEST_ID });
  });

  test("an abort while the body is read fails it with the cancel text and releases it", async () => {
    fakeHost({ holdReads: true });
    const controller = new AbortController();
    const response = await hostFetch("http://stock.test/x", { signal: controller.signal });
    const text = response.text();
    await vi.waitFor(() => expect(commands()).toContain("http.fetch_read_body"));
    controller.abort();
    await expect(text).rejects.toBe("Request cancelled");
    expect(host.invoke).toHaveBeenCalledWith("http.fetch_cancel_body", { rid: BODY_ID });
    expect(commands()).not.toContain("http.fetch_cancel");
  });
});
