import { invoke, isHostRuntime } from "@/boot/host-bridge";

interface StoredTokens {
  accessToken?: unknown;
  refreshToken?: unknown;
  expiresAt?: unknown;
}

const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

/**
 * The session tokens: held in memory, which every reader uses, and kept in the host's
 * session-token store. Store commands go one at a time in call order, so the store ends in the
 * state of the last call. Outside the host only the memory exists.
 *
 * Every sign-in and sign-out starts a new session epoch. A renewal answers later than it was
 * asked, so it saves only into the epoch it started in: a late answer cannot bring back a session
 * that was signed out, nor replace another user's tokens.
 */
export class TokenStorage {
  #epoch = 0;
  #accessToken: string | null = null;
  #refreshToken: string | null = null;
  #expiresAt: unknown = null;
  #loaded: Promise<void> | null = null;
  #lastCommand: Promise<unknown> = Promise.resolve();

  #enqueue(command: () => Promise<unknown>): Promise<void> {
    const run = this.#lastCommand.then(command);
    this.#lastCommand = run.catch(() => undefined);
    return run.then(() => undefined);
  }

  /** Loads the stored tokens once per page life; a failed or empty load leaves the memory empty. */
  loadTokens(): Promise<void> {
    this.#loaded ??= isHostRuntime()
      ? this.#enqueue(async () => {
          const stored = await invoke<StoredTokens | null>("session_tokens_load").catch(() => null);
          if (typeof stored !== "object" || stored === null) return;
          this.#accessToken = textOrNull(stored.accessToken);
          this.#refreshToken = textOrNull(stored.refreshToken);
          this.#expiresAt = stored.expiresAt ?? null;
        })
      : Promise.resolve();
    return this.#loaded;
  }

  getAccessToken(): string | null {
    return this.#accessToken;
  }

  getRefreshToken(): string | null {
    return this.#refreshToken;
  }

  /** The current session epoch, for a renewal to hand back to `renewTokens`. */
  get epoch(): number {
    return this.#epoch;
  }

  /**
   * Starts a new session with these tokens: holds them at once, then stores them; fails with the
   * host's text when the store does.
   */
  setTokens(accessToken: string, refreshToken: string, expiresAt?: unknown): Promise<void> {
    this.#epoch += 1;
    return this.#hold(accessToken, refreshToken, expiresAt);
  }

  /**
   * Replaces the tokens as `setTokens` does, but only while the session of `epoch` lasts; resolves
   * false, holding and storing nothing, once a sign-in or sign-out has ended it.
   */
  async renewTokens(
    epoch: number,
    accessToken: string,
    refreshToken: string,
    expiresAt?: unknown,
  ): Promise<boolean> {
    if (epoch !== this.#epoch) return false;
    await this.#hold(accessToken, refreshToken, expiresAt);
    return true;
  }

  #hold(accessToken: string, refreshToken: string, expiresAt: unknown): Promise<void> {
    this.#accessToken = accessToken;
    this.#refreshToken = refreshToken;
    this.#expiresAt = expiresAt ?? null;
    const saved = { accessToken, refreshToken, expiresAt: this.#expiresAt };
    if (!isHostRuntime()) return Promise.resolve();
    return this.#enqueue(() => invoke("session_tokens_save", saved));
  }

  /** Empties the memory at once, then the store; fails with the host's text when the store does. */
  clearTokens(): Promise<void> {
    this.#epoch += 1;
    this.#accessToken = null;
    this.#refreshToken = null;
    this.#expiresAt = null;
    if (!isHostRuntime()) return Promise.resolve();
    return this.#enqueue(() => invoke("session_tokens_clear"));
  }
}
