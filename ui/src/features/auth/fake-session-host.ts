// The host's session-token store for tests; test files route the host bridge module here:
// vi.mock("@/boot/host-bridge", async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule)
import { vi } from "vitest";

interface StoredTokens {
  accessToken: string;
  refreshToken: string;
  expiresAt: unknown;
}

export const sessionHost = {
  present: true,
  stored: null as StoredTokens | null,
  /** Commands that fail with the text "store failed". */
  failing: new Set<string>(),
  invoke: vi.fn(async (cmd: string, args?: unknown): Promise<unknown> => {
    if (sessionHost.failing.has(cmd)) throw "store failed";
    if (cmd === "session_tokens_load") return sessionHost.stored;
    if (cmd === "session_tokens_save") sessionHost.stored = args as StoredTokens;
    else if (cmd === "session_tokens_clear") sessionHost.stored = null;
    else throw `Command ${cmd} not found`;
    return null;
  }),
  reset() {
    sessionHost.present = true;
    sessionHost.stored = null;
    sessionHost.failing.clear();
    sessionHost.invoke.mockClear();
  },
};

export const hostBridgeModule = {
  invoke: (cmd: string, args?: unknown) => sessionHost.invoke(cmd, args),
  isHostRuntime: () => sessionHost.present,
};
