/** What the client reads of an answer; the web platform's Response is one. */
export interface TransportResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly body: ReadableStream<Uint8Array> | null;
  text(): Promise<string>;
}

/** The transport's shape: the web platform's fetch with a URL text. */
export type FetchLike = (url: string, init?: RequestInit) => Promise<TransportResponse>;

/** Waits before the 2nd, 3rd and 4th attempt after an answer 429. */
export const RETRY_DELAYS_MS = [500, 1000, 2000] as const;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Sends the request, again after each 429 up to four attempts in all. Each attempt gets its own
 * time-out (0: none) that bounds the wait for the status and headers, not the body.
 * A transport failure is never retried.
 */
export async function fetchWithRetry(
  transport: FetchLike,
  url: string,
  init: RequestInit,
  timeoutMs: number,
): Promise<TransportResponse> {
  for (let attempt = 0; ; attempt += 1) {
    const controller = timeoutMs > 0 ? new AbortController() : null;
    const timer = controller ? setTimeout(() => controller.abort(), timeoutMs) : undefined;
    try {
      const response = await transport(
        url,
        controller ? { ...init, signal: controller.signal } : init,
      );
      const delay = RETRY_DELAYS_MS[attempt];
      if (response.status !== 429 || delay === undefined) return response;
      discardBody(response);
      await wait(delay);
    } finally {
      clearTimeout(timer);
    }
  }
}

/** Lets the transport release the body of an answer that is not going to be read. */
export function discardBody(response: TransportResponse): void {
  response.body?.cancel().catch(() => {});
}
