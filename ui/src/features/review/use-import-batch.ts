import { useCallback, useEffect, useState } from "react";
import { invoiceImportsApi } from "@/app/services";
import {
  IN_PROGRESS_STATUSES,
  type ImportBatch,
  type LineResolution,
} from "@/features/invoice-imports/types";

export const POLL_INTERVAL_MS = 2000;

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

/**
 * One batch of the review screen: loads it, polls it while the server works on it, and sends the
 * line resolutions, the commit and the cancel. Every answer replaces the batch whole. Answers that
 * arrive after unmount are dropped by React itself.
 */
export function useImportBatch(batchId: string) {
  const [batch, setBatch] = useState<ImportBatch | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  const load = useCallback(async () => {
    if (batchId === "") return;
    setError("");
    try {
      setBatch((await invoiceImportsApi.getBatch(batchId)) ?? null);
    } catch (failure) {
      setError(failureText(failure, "Failed to load invoice import."));
    } finally {
      setLoading(false);
    }
  }, [batchId]);

  /** Never rejects; tells whether the request succeeded. */
  const send = useCallback(
    async (request: () => Promise<ImportBatch | undefined>, fallback: string) => {
      setSaving(true);
      setError("");
      try {
        // An empty answer leaves no batch to show.
        setBatch((await request()) ?? null);
        return true;
      } catch (failure) {
        setError(failureText(failure, fallback));
        return false;
      } finally {
        setSaving(false);
      }
    },
    [],
  );

  const resolveLine = useCallback(
    (lineId: string, resolution: LineResolution) =>
      send(
        () => invoiceImportsApi.resolveLine(batchId, lineId, resolution),
        "Failed to resolve invoice line.",
      ),
    [batchId, send],
  );

  const commit = useCallback(
    () => send(() => invoiceImportsApi.commit(batchId), "Failed to apply goods-in."),
    [batchId, send],
  );

  const cancel = useCallback(
    () => send(() => invoiceImportsApi.cancel(batchId), "Failed to cancel invoice import."),
    [batchId, send],
  );

  useEffect(() => {
    void load();
  }, [load]);

  // Restarted with every new batch, so the next poll follows about 2 s after the last answer.
  useEffect(() => {
    if (!batch || !IN_PROGRESS_STATUSES.includes(batch.status)) return;
    const timer = setInterval(() => void load(), POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [batch, load]);

  return { batch, loading, saving, error, load, resolveLine, commit, cancel };
}
