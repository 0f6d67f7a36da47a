import type { ApiClient } from "@/lib/api/client";
import type { LoginCredentials, TokenResponse, User } from "@/features/auth/types";
import type { TokenStorage } from "@/features/auth/token-storage";

/** Sign-in, renewal and sign-out against the server's auth endpoints, without a bearer token. */
export class AuthApi {
  readonly #client: ApiClient;
  readonly #tokens: TokenStorage;

  constructor(client: ApiClient, tokens: TokenStorage) {
    this.#client = client;
    this.#tokens = tokens;
  }

  async login(credentials: LoginCredentials): Promise<TokenResponse & { user: User }> {
    const answer = await this.#client.post<TokenResponse & { user: User }>(
      "/api/auth/login",
      credentials,
    );
    await this.#tokens.setTokens(answer.accessToken, answer.refreshToken, answer.expiresAt);
    return answer;
  }

  /**
   * Renews the session that holds `refreshToken`. When that session ended while the request ran,
   * the new tokens are neither held nor stored, and their refresh token is revoked, since the
   * server has already retired the one a sign-out revoked.
   */
  async refresh(refreshToken: string): Promise<TokenResponse> {
    const epoch = this.#tokens.epoch;
    const answer = await this.#client.post<TokenResponse>("/api/auth/refresh", { refreshToken });
    const renewed = await this.#tokens.renewTokens(
      epoch,
      answer.accessToken,
      answer.refreshToken,
      answer.expiresAt,
    );
    if (!renewed) {
      await this.#revoke(answer.refreshToken);
      throw new Error("The session ended while it was being renewed.");
    }
    return answer;
  }

  /** Clears the tokens, then revokes the refresh token; only the clear can fail. */
  async logout(): Promise<void> {
    const refreshToken = this.#tokens.getRefreshToken();
    await this.#tokens.clearTokens();
    if (refreshToken) await this.#revoke(refreshToken);
  }

  async #revoke(refreshToken: string): Promise<void> {
    try {
      await this.#client.post("/api/auth/revoke", { refreshToken });
    } catch {
      // The session is over on this side whatever the server answered.
    }
  }
}
