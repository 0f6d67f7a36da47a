// One timed update check: a newer script bundle is staged before it is offered; a bundle that
// needs a newer native host makes the updater facility look for a native update instead.

import { loadUpdaterBinding } from "@/bindings/load-bindings";
import { bundleVersion } from "@/boot/version";
import { checkOtaUpdate } from "./ota-check";
import { stageOtaBundle } from "./ota-staging";

export type UpdateMode = "ota" | "native";

export interface ShownUpdate {
  version: string;
  mode: UpdateMode;
}

/** The update to offer, or null when there is none; rejects when any step fails. */
export async function findUpdate(): Promise<ShownUpdate | null> {
  const result = await checkOtaUpdate(bundleVersion);
  switch (result.kind) {
    case "ota-available":
      await stageOtaBundle(result.info);
      return { version: result.info.version, mode: "ota" };
    case "native-required": {
      const { check } = await loadUpdaterBinding();
      const update = await check();
      if (!update) return null;
      // "Install now" asks the updater afresh, so this check's handle in the host is done with.
      update.close().catch(() => undefined);
      // The card names the native release, not the bundle that asked for it.
      return { version: update.version, mode: "native" };
    }
    case "none":
      return null;
  }
}
