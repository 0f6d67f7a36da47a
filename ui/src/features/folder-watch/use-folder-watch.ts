import { useEffect, useRef, useState } from "react";
import { invoiceImportsApi } from "@/app/services";
import { useToast } from "@/components/ui/toast";
import { runFolderWatchPass } from "@/features/folder-watch/run-pass";
import { isFolderWatchActive } from "@/features/folder-watch/settings";
import { pollIntervalMs } from "@/features/folder-watch/timing";
import type { FolderWatchSettings, FolderWatchState } from "@/features/folder-watch/types";

const INITIAL_STATE: FolderWatchState = { processing: false, lastMessage: "", lastError: "" };

/**
 * Runs the folder watch: a pass when it becomes active or is given another settings record, then
 * one every poll interval, never two at once. A running pass ends with the settings it began with.
 */
export function useFolderWatch(
  settings: FolderWatchSettings,
  onImported?: (batchId: string) => void,
): FolderWatchState {
  const [state, setState] = useState<FolderWatchState>(INITIAL_STATE);
  const { showToast } = useToast();
  const running = useRef(false);
  const latestOnImported = useRef(onImported);

  useEffect(() => {
    latestOnImported.current = onImported;
  }, [onImported]);

  useEffect(() => {
    if (!isFolderWatchActive(settings)) return;
    const update = (patch: Partial<FolderWatchState>) =>
      setState((current) => ({ ...current, ...patch }));

    const startPass = () => {
      if (running.current) return;
      running.current = true;
      update({ processing: true, lastError: "" });
      void runFolderWatchPass({
        settings,
        api: invoiceImportsApi,
        update,
        showToast,
        onImported: (batchId) => latestOnImported.current?.(batchId),
      }).finally(() => {
        running.current = false;
        update({ processing: false });
      });
    };

    startPass();
    const timer = setInterval(startPass, pollIntervalMs(settings.pollIntervalSeconds));
    return () => clearInterval(timer);
  }, [settings, showToast]);

  return state;
}
