import { ApiError } from "@/lib/api/errors";
import type { AuthApi } from "@/features/auth/auth-api";
import type { TokenStorage } from "@/features/auth/token-storage";

/**
 * "refreshed": new tokens are held and stored; "rejected": the server refused the refresh token
 * and the tokens are cleared; "unavailable": no renewal now, the tokens stay as they were.
 */
export type RefreshResult = "refreshed" | "rejected" | "unavailable";

export interface SessionRefresherOptions {
  authApi: AuthApi;
  tokenStorage: TokenStorage;
  /** The result when no refresh token is held. */
  missingToken: "rejected" | "unavailable";
  onRejected?: () => void;
}

/** Renews the session with the refresh token, one renewal at a time. */
export class SessionRefresher {
  readonly #options: SessionRefresherOptions;
  #flight: { epoch: number; result: Promise<RefreshResult> } | null = null;

  constructor(options: SessionRefresherOptions) {
    this.#options = options;
  }

  /**
   * Never fails; every caller during one renewal of the same session gets that renewal's result.
   * A renewal still running for a session that has since ended serves nobody of the new one.
   */
  refreshSession(): Promise<RefreshResult> {
    const { tokenStorage } = this.#options;
    const { epoch } = tokenStorage;
    if (this.#flight?.epoch === epoch) return this.#flight.result;
    const refreshToken = tokenStorage.getRefreshToken();
    if (!refreshToken) return this.#withoutToken();
    const flight = { epoch, result: this.#renew(refreshToken, epoch) };
    this.#flight = flight;
    void flight.result.finally(() => {
      if (this.#flight === flight) this.#flight = null;
    });
    return flight.result;
  }

  /** The authenticated client's response to an answer 401. */
  async handleTokenExpired(): Promise<void> {
    const result = await this.refreshSession();
    if (result === "rejected") this.#options.onRejected?.();
  }

  async #withoutToken(): Promise<RefreshResult> {
    if (this.#options.missingToken === "unavailable") return "unavailable";
    await this.#clearTokens();
    return "rejected";
  }

  async #renew(refreshToken: string, epoch: number): Promise<RefreshResult> {
    try {
      await this.#options.authApi.refresh(refreshToken);
      return "refreshed";
    } catch (error) {
      if (error instanceof ApiError && error.status === 401) {
        // Tokens of a later sign-in are not this refusal's to clear.
        if (this.#options.tokenStorage.epoch === epoch) await this.#clearTokens();
        return "rejected";
      }
      return "unavailable";
    }
  }

  async #clearTokens(): Promise<void> {
    await this.#options.tokenStorage.clearTokens().catch(() => undefined);
  }
}
