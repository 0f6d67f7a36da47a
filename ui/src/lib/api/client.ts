import { ApiError, AppError } from "@/lib/api/errors";
import {
  discardBody,
  fetchWithRetry,
  type FetchLike,
  type TransportResponse,
} from "@/lib/api/fetch-with-retry";

export interface ApiClientOptions {
  /** Start of every request URL; the path is appended unchanged. */
  baseUrl: string;
  customFetch?: FetchLike;
  /** Time-out of each attempt of a JSON request; 0 turns it off. */
  timeoutMs?: number;
  /** Read each time a request's headers are built; a non-empty text is sent as the bearer token. */
  getToken?: () => string | null | undefined;
  /** Renews the session after an answer 401; the request is then sent once more. */
  onTokenExpired?: () => Promise<unknown>;
}

export interface ApiClient {
  /** The parsed JSON answer, or undefined for an empty answer. */
  get<T>(path: string): Promise<T>;
  /** The parsed JSON answer, or undefined for an empty answer. */
  post<T>(path: string, body?: unknown): Promise<T>;
  /** Sends the form as a multipart POST without a time-out; the answer must be JSON. */
  uploadFile<T>(path: string, form: FormData): Promise<T>;
}

const DEFAULT_TIMEOUT_MS = 15_000;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** The server's `message` when the body is JSON carrying one, else the status text or the fallback. */
async function errorFromAnswer(
  response: TransportResponse,
  fallbackMessage: string,
): Promise<ApiError> {
  let message: string;
  try {
    const value: unknown = JSON.parse(await response.text());
    message = isObject(value) && value.message != null ? String(value.message) : fallbackMessage;
  } catch {
    message = response.statusText;
  }
  return new ApiError(response.status, message);
}

export function createApiClient(options: ApiClientOptions): ApiClient {
  const { baseUrl, getToken, onTokenExpired } = options;
  const transport: FetchLike = options.customFetch ?? ((url, init) => fetch(url, init));
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  let refreshInFlight: Promise<void> | null = null;

  function authorization(): Record<string, string> {
    const token = getToken?.();
    return token ? { Authorization: `Bearer ${token}` } : {};
  }

  // Every request answered 401 while one renewal runs waits for that same renewal.
  function renewSession(renew: () => Promise<unknown>): Promise<void> {
    refreshInFlight ??= (async () => {
      try {
        await renew();
      } finally {
        refreshInFlight = null;
      }
    })();
    return refreshInFlight;
  }

  async function attempt(
    path: string,
    buildInit: () => RequestInit,
    attemptTimeoutMs: number,
  ): Promise<TransportResponse> {
    try {
      return await fetchWithRetry(transport, baseUrl + path, buildInit(), attemptTimeoutMs);
    } catch (error) {
      throw AppError.network(error instanceof Error ? error.message : undefined);
    }
  }

  /** Sends the request; after a 401 renews the session and sends it once more with fresh headers. */
  async function send(
    path: string,
    buildInit: () => RequestInit,
    attemptTimeoutMs: number,
    fallbackMessage: string,
  ): Promise<TransportResponse> {
    let response = await attempt(path, buildInit, attemptTimeoutMs);
    if (response.status === 401 && onTokenExpired) {
      discardBody(response);
      await renewSession(onTokenExpired);
      response = await attempt(path, buildInit, attemptTimeoutMs);
    }
    if (!response.ok) throw await errorFromAnswer(response, fallbackMessage);
    return response;
  }

  async function jsonRequest<T>(method: "GET" | "POST", path: string, body?: unknown): Promise<T> {
    const buildInit = (): RequestInit => ({
      method,
      headers: {
        "Content-Type": "application/json",
        "Accept-Encoding": "identity",
        ...authorization(),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const response = await send(path, buildInit, timeoutMs, "Request failed");
    if (response.status === 204) {
      discardBody(response);
      return undefined as T;
    }
    const text = await response.text();
    return (text === "" ? undefined : JSON.parse(text)) as T;
  }

  return {
    get: <T>(path: string) => jsonRequest<T>("GET", path),
    post: <T>(path: string, body?: unknown) => jsonRequest<T>("POST", path, body),
    async uploadFile<T>(path: string, form: FormData): Promise<T> {
      // No Content-Type: the form's own encoding brings the multipart type with its boundary.
      const buildInit = (): RequestInit => ({
        method: "POST",
        headers: authorization(),
        body: form,
      });
      const response = await send(path, buildInit, 0, "Upload failed");
      return JSON.parse(await response.text()) as T;
    },
  };
}
