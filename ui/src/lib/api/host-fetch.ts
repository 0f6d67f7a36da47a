import { invoke } from "@/boot/host-bridge";
import type { TransportResponse } from "@/lib/api/fetch-with-retry";
import { encodeFormData } from "./multipart";

/** What the HTTP facility answers to a send: the head of the answer and the id of its body. */
interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const BODY_END_FLAG = 1;
const CANCELLED = "Request cancelled";

const ignore = () => {};

function cancelRequest(rid: number): void {
  invoke("http.fetch_cancel", { rid }).catch(ignore);
}

function cancelBody(rid: number): void {
  invoke("http.fetch_cancel_body", { rid }).catch(ignore);
}

/**
 * The body as a stream read on demand: each piece the facility answers ends in a flag byte,
 * 0 while more follows; the single byte 1 marks the end, after which the facility has released it.
 */
function bodyStream(
  rid: number,
  signal: AbortSignal | null | undefined,
): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort = ignore;
  const finish = (releaseBody: boolean) => {
    finished = true;
    signal?.removeEventListener("abort", onAbort);
    if (releaseBody) cancelBody(rid);
  };
  const readOnDemand = { highWaterMark: 0 };
  const source: UnderlyingDefaultSource<Uint8Array> = {
    start(controller) {
      onAbort = () => {
        if (finished) return;
        finish(true);
        controller.error(CANCELLED);
      };
      if (signal?.aborted) onAbort();
      else signal?.addEventListener("abort", onAbort);
    },
    async pull(controller) {
      let piece: Uint8Array;
      try {
        piece = new Uint8Array(await invoke<ArrayBuffer>("http.fetch_read_body", { rid }));
      } catch (error) {
        if (finished) return;
        finish(true);
        controller.error(error);
        return;
      }
      if (finished) return; // cancelled while the read was under way
      if (piece.length === 0) {
        // A read without the flag byte cannot be continued: stop and let the facility release the body.
        finish(true);
        controller.close();
      } else if (piece[piece.length - 1] === BODY_END_FLAG) {
        finish(false);
        controller.close();
      } else {
        controller.enqueue(piece.subarray(0, piece.length - 1));
      }
    },
    cancel() {
      if (!finished) finish(true);
    },
  };
  return new ReadableStream(source, readOnDemand);
}

/**
 * The facility's answer as the client reads it. Not a Response of the web platform, which refuses
 * statuses outside 200 to 599 that a server can still send; those must reach the caller as the
 * error answers they are.
 */
class HostAnswer implements TransportResponse {
  readonly ok: boolean;

  constructor(
    readonly status: number,
    readonly statusText: string,
    readonly url: string,
    readonly headers: Headers,
    readonly body: ReadableStream<Uint8Array> | null,
  ) {
    this.ok = status >= 200 && status <= 299;
  }

  /**
   * The whole body as UTF-8 text, decoded as a Response of the web platform decodes it. Decoded
   * here piece by piece: a Response wrapped around the stream takes several times as long for a
   * long answer.
   */
  async text(): Promise<string> {
    if (!this.body) return "";
    const reader = this.body.getReader();
    const decoder = new TextDecoder();
    let text = "";
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      text += decoder.decode(read.value, { stream: true });
    }
    return text + decoder.decode();
  }
}

/** The page's fetch over the host's HTTP facility, which is not bound to the page's origin. */
export async function hostFetch(url: string, init: RequestInit = {}): Promise<HostAnswer> {
  const { signal, body: givenBody, ...rest } = init;
  if (signal?.aborted) throw new Error(CANCELLED);

  const form = givenBody instanceof FormData ? await encodeFormData(givenBody) : null;
  const requestInit: RequestInit = { ...rest, body: form ? form.body : givenBody };
  // The given headers go first: a built request drops some (e.g. Accept-Encoding).
  const headers = new Headers(rest.headers);
  if (form && !headers.has("content-type")) headers.set("content-type", form.contentType);
  const request = new Request(url, requestInit);
  request.headers.forEach((value, name) => {
    if (!headers.has(name)) headers.set(name, value);
  });
  const body = new Uint8Array(await request.arrayBuffer());
  if (signal?.aborted) throw new Error(CANCELLED);

  const requestId = await invoke<number>("http.fetch", {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers: [...headers],
      data: body.byteLength > 0 ? body : null,
    },
  });
  if (signal?.aborted) {
    cancelRequest(requestId);
    throw new Error(CANCELLED);
  }

  const onAbort = () => cancelRequest(requestId);
  signal?.addEventListener("abort", onAbort);
  let answer: SendAnswer;
  try {
    answer = await invoke<SendAnswer>("http.fetch_send", { rid: requestId });
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }

  // The host keeps every answer's body until it is read to its end or released.
  let answerHeaders: Headers;
  try {
    answerHeaders = new Headers(answer.headers);
  } catch (error) {
    // A header the platform refuses fails the fetch, and the body goes unread.
    cancelBody(answer.rid);
    throw error;
  }
  let responseBody: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY_STATUSES.has(answer.status)) cancelBody(answer.rid);
  else responseBody = bodyStream(answer.rid, signal);
  return new HostAnswer(answer.status, answer.statusText, answer.url, answerHeaders, responseBody);
}
