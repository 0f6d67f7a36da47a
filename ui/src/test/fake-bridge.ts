// A stand-in for the host bridge in tests: records every command call and answers through a
// handler, and lets a test play the host's side of event channels.

import { vi } from "vitest";
import type { HostBridge } from "@/boot/host-bridge";

export interface CommandCall {
  cmd: string;
  args: unknown;
}

export type CommandHandler = (cmd: string, args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  bridge: HostBridge;
  calls: CommandCall[];
  /** Plays the host sending one payload to a registered callback. */
  send(callbackId: number, payload: unknown): void;
  registeredCallbacks(): number[];
}

/**
 * Installs the fake on the window. The handler's return value answers the call; a thrown value
 * becomes the rejection, as the host's plain error texts do.
 */
export function installFakeBridge(handler: CommandHandler = () => null): FakeBridge {
  const calls: CommandCall[] = [];
  const callbacks = new Map<number, (message: unknown) => void>();
  let nextCallbackId = 1;

  const bridge: HostBridge = {
    invoke: vi.fn(async (cmd: string, args?: unknown) => {
      calls.push({ cmd, args });
      return handler(cmd, (args ?? {}) as Record<string, unknown>);
    }),
    transformCallback: vi.fn((callback: (message: unknown) => void) => {
      const id = nextCallbackId++;
      callbacks.set(id, callback);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => {
      callbacks.delete(id);
    }),
  };
  vi.stubGlobal("__BRINDLEWHARF_BRIDGE__", bridge);

  return {
    bridge,
    calls,
    send(callbackId, payload) {
      const callback = callbacks.get(callbackId);
      if (!callback) throw new Error(`No callback ${callbackId} is registered`);
      callback(payload);
    },
    registeredCallbacks: () => [...callbacks.keys()],
  };
}
