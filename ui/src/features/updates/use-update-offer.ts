// The update banner's state: the timed checks and the two actions, restart and install.

import { useCallback, useEffect, useRef, useState } from "react";
import { loadProcessBinding, loadUpdaterBinding } from "@/bindings/load-bindings";
import { isHostRuntime } from "@/boot/host-bridge";
import { trackDownloadProgress } from "./download-progress";
import { findUpdate, type ShownUpdate } from "./find-update";
import { RESTART_FAILED, UPDATE_FAILED } from "./update-texts";

const FIRST_CHECK_DELAY_MS = 5_000;
const CHECK_INTERVAL_MS = 30 * 60 * 1000;

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

async function relaunch(): Promise<void> {
  const processBinding = await loadProcessBinding();
  await processBinding.relaunch();
}

export function useUpdateOffer() {
  const [shownUpdate, setShownUpdate] = useState<ShownUpdate | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [progressPercent, setProgressPercent] = useState(0);
  const [actionError, setActionError] = useState("");
  const checkInFlight = useRef(false);

  useEffect(() => {
    if (!isHostRuntime()) return;

    const runUpdateCheck = async () => {
      // A check that comes due while another runs is skipped, not queued.
      if (checkInFlight.current) return;
      checkInFlight.current = true;
      try {
        const found = await findUpdate();
        if (found) {
          setShownUpdate(found);
          setDismissed(false);
        }
      } catch (error) {
        console.error("[Updater] update check failed:", error);
      } finally {
        checkInFlight.current = false;
      }
    };

    // Both timers count from the mount; the first check does not restart the interval.
    const firstCheck = setTimeout(runUpdateCheck, FIRST_CHECK_DELAY_MS);
    const laterChecks = setInterval(runUpdateCheck, CHECK_INTERVAL_MS);
    return () => {
      clearTimeout(firstCheck);
      clearInterval(laterChecks);
    };
  }, []);

  const dismiss = useCallback(() => setDismissed(true), []);

  const restartIntoBundle = useCallback(async () => {
    setBusy(true);
    setActionError("");
    try {
      // On success the application ends here and control does not come back.
      await relaunch();
    } catch (failure) {
      setActionError(messageOf(failure, RESTART_FAILED));
      setBusy(false);
    }
  }, []);

  const installNativeUpdate = useCallback(async () => {
    setBusy(true);
    setActionError("");
    try {
      // Installs what a fresh check answers, which may be newer than the card says.
      const { check } = await loadUpdaterBinding();
      const update = await check();
      if (!update) {
        setBusy(false);
        return;
      }
      try {
        await update.downloadAndInstall(trackDownloadProgress(setProgressPercent));
      } finally {
        // Installed or failed, the handle in the host is done with; a retry checks afresh.
        update.close().catch(() => undefined);
      }
      await relaunch();
    } catch (failure) {
      setActionError(messageOf(failure, UPDATE_FAILED));
      setBusy(false);
    }
  }, []);

  return {
    shownUpdate,
    dismissed,
    busy,
    progressPercent,
    actionError,
    dismiss,
    restartIntoBundle,
    installNativeUpdate,
  };
}
