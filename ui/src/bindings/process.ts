// The process page binding, loaded on demand: the process facility's restart and exit.

import { invoke } from "@/boot/host-bridge";

/** Ends the running application and starts it again; on success control does not come back. */
export async function relaunch(): Promise<void> {
  await invoke("process.restart");
}

export async function exit(code = 0): Promise<void> {
  await invoke("process.exit", { code });
}
