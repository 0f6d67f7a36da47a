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
 */
export class TokenStorage {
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

  /** Holds the new tokens at once, then stores them; fails with the host's text when the store does. */
  setTokens(accessToken: string, refreshToken: string, expiresAt?: unknown): Promise<void> {
    this.#accessToken = accessToken;
    this.#refreshToken = refreshToken;
    this.#expiresAt = expiresAt ?? null;
    const saved = { accessToken, refreshToken, expiresAt: this.#expiresAt };
    if (!isHostRuntime()) return Promise.resolve();
    return this.#enqueue(() => invoke("session_tokens_save", saved));
  }

  /** Empties the memory at once, then the store; fails with the host's text when the store does. */
  clearTokens(): Promise<void> {
    this.#accessToken = null;
    this.#refreshToken = null;
    this.#expiresAt = null;
    if (!isHostRuntime()) return Promise.resolve();
    return this.#enqueue(() => invoke("session_tokens_clear"));
  }
}
