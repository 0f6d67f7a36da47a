// Transports for tests: they stand in for the network under a real API client.
import { vi, type Mock } from "vitest";
import { createApiClient } from "@/lib/api/client";
import type { FetchLike } from "@/lib/api/fetch-with-retry";

export const TEST_BASE_URL = "http://stock.test";

/** An entry of `queuedTransport` that arrives `afterMs` after its request. */
class LateAnswer {
  constructor(
    readonly afterMs: number,
    readonly answer: unknown,
  ) {}
}

export const answerAfter = (afterMs: number, answer: unknown) => new LateAnswer(afterMs, answer);

/**
 * Answers requests in turn from the front of `answers` (which a test may still add to): a Response
 * is the answer, anything else is thrown as the failure; `answerAfter` holds one back.
 */
export function queuedTransport(answers: unknown[]) {
  return vi.fn<FetchLike>(async () => {
    if (answers.length === 0) throw new Error("no answer queued");
    let next = answers.shift();
    if (next instanceof LateAnswer) {
      const { afterMs, answer } = next;
      await new Promise((resolve) => setTimeout(resolve, afterMs));
      next = answer;
    }
    if (next instanceof Response) return next;
    throw next;
  });
}

/** What the transport was asked: paths without the base URL, methods and bodies. */
export function sentRequests(transport: Mock<FetchLike>) {
  return transport.mock.calls.map(([url, init]) => ({
    url: url.replace(TEST_BASE_URL, ""),
    method: init?.method,
    body: init?.body,
  }));
}

/** A client whose every request is answered 200 with the given body. */
export function recordingClient(answerBody = "null") {
  const transport = vi.fn<FetchLike>(async () => new Response(answerBody, { status: 200 }));
  const client = createApiClient({ baseUrl: TEST_BASE_URL, customFetch: transport });
  return { client, sent: () => sentRequests(transport) };
}
