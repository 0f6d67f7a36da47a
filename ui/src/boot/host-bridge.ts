// The window shell's page bindings: the command call, event channels and resource handles.
//
// Inside the host a script injected into the top frame defines `window.__BRINDLEWHARF_BRIDGE__`
// before any page script runs. Its `invoke` encodes the arguments itself (byte arrays as bytes,
// a Map as an object, values with toJSON as that, e.g. a Channel) and answers with parsed JSON,
// a text, or an ArrayBuffer for raw bytes; a failure rejects with the host's plain error text.
// Outside the host the bridge is absent and `isHostRuntime` is false.

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostBridge {
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  /** Keeps a page callback that the host can call with one message at a time; returns its id. */
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __BRINDLEWHARF_BRIDGE__?: HostBridge;
  }
}

/** True when the page runs inside the host. Looks afresh on every call. */
export function isHostRuntime(): boolean {
  return typeof window !== "undefined" && "__BRINDLEWHARF_BRIDGE__" in window;
}

function hostBridge(): HostBridge {
  const bridge = isHostRuntime() ? window.__BRINDLEWHARF_BRIDGE__ : undefined;
  if (!bridge) throw new Error("The host bridge is not available outside the host");
  return bridge;
}

/** Sends one command call; the promise rejects with the host's plain error text, unchanged. */
export async function invoke<T = unknown>(
  cmd: string,
  args: unknown = {},
  options?: InvokeOptions,
): Promise<T> {
  return (await hostBridge().invoke(cmd, args, options)) as T;
}

/** What the host sends on an event channel: numbered messages, then an end marker. */
type ChannelPayload<T> = { index: number; message: T } | { index: number; end: true };

/**
 * A page-side event channel. Passed as a command argument it travels as "__CHANNEL__:<id>"; the
 * host's messages reach `onmessage` in index order whatever order they arrive in, and the end
 * marker releases the channel once every message below its index has been handed over.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #nextIndex = 0;
  #held = new Map<number, T>();
  #endIndex: number | undefined;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = hostBridge().transformCallback((payload) => {
      this.#receive(payload as ChannelPayload<T>);
    });
  }

  #receive(payload: ChannelPayload<T>): void {
    if ("end" in payload) this.#endIndex = payload.index;
    else this.#held.set(payload.index, payload.message);
    while (this.#held.has(this.#nextIndex)) {
      const message = this.#held.get(this.#nextIndex) as T;
      this.#held.delete(this.#nextIndex);
      this.#nextIndex += 1;
      this.onmessage(message);
    }
    if (this.#endIndex !== undefined && this.#nextIndex >= this.#endIndex) {
      this.#endIndex = undefined;
      hostBridge().unregisterCallback(this.id);
    }
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

/** A handle on an object that the host keeps for the page; closing it releases the object. */
export class Resource {
  readonly #rid: number;

  constructor(rid: number) {
    this.#rid = rid;
  }

  get rid(): number {
    return this.#rid;
  }

  async close(): Promise<void> {
    await invoke("resources.close", { rid: this.#rid });
  }
}
