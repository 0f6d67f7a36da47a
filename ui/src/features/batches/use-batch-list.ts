import { useCallback, useEffect, useState } from "react";
import { invoiceImportsApi } from "@/app/services";
import { IN_PROGRESS_STATUSES, type ImportBatch } from "@/features/invoice-imports/types";

export const BATCH_POLL_INTERVAL_MS = 2000;

/**
 * The server's batches, loaded at mount and whenever `refreshSignal` changes, and polled while a
 * listed batch is still being worked on. Loads are not serialised: each answer replaces the list.
 */
export function useBatchList(refreshSignal: number) {
  const [batches, setBatches] = useState<ImportBatch[]>([]);
  const [isFirstLoad, setIsFirstLoad] = useState(true);
  const [loadError, setLoadError] = useState("");

  const load = useCallback(async () => {
    setLoadError("");
    try {
      setBatches((await invoiceImportsApi.listBatches()) ?? []);
    } catch (failure) {
      setLoadError(failure instanceof Error ? failure.message : "Failed to load invoice batches.");
    } finally {
      setIsFirstLoad(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load, refreshSignal]);

  // Each new list decides afresh; failed loads keep the list, and so keep the poll going.
  useEffect(() => {
    if (!batches.some((batch) => IN_PROGRESS_STATUSES.includes(batch.status))) return;
    const timer = setInterval(() => void load(), BATCH_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [batches, load]);

  return { batches, isFirstLoad, loadError, load };
}
