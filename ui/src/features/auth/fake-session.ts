// The session's objects for tests, over a server that gives queued answers.
import { vi } from "vitest";
import { AuthApi } from "@/features/auth/auth-api";
import { SessionRefresher, type SessionRefresherOptions } from "@/features/auth/session-refresher";
import { TokenStorage } from "@/features/auth/token-storage";
import { createApiClient } from "@/lib/api/client";
import { queuedTransport, sentRequests, TEST_BASE_URL } from "@/lib/api/fake-transport";

export { sessionHost } from "@/features/auth/fake-session-host";

/** The session's objects wired as at script start, over a server that gives the queued answers. */
export function sessionWith(
  answers: unknown[],
  missingToken: SessionRefresherOptions["missingToken"] = "unavailable",
) {
  const transport = queuedTransport(answers);
  const tokenStorage = new TokenStorage();
  const authApi = new AuthApi(
    createApiClient({ baseUrl: TEST_BASE_URL, customFetch: transport }),
    tokenStorage,
  );
  const onRejected = vi.fn();
  const sessionRefresher = new SessionRefresher({
    authApi,
    tokenStorage,
    missingToken,
    onRejected,
  });
  return {
    tokenStorage,
    authApi,
    sessionRefresher,
    onRejected,
    sent: () => sentRequests(transport),
  };
}

export const jsonAnswer = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status });
