import { useCallback, useEffect, useRef, useState } from "react";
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
 * line resolutions, the commit and the cancel. Every answer replaces the batch whole. An answer
 * for a batch that is no longer shown (the screen has been left, or shows another batch) changes
 * nothing, and a reload asked for after that is not sent.
 */
export function useImportBatch(batchId: string) {
  const [batch, setBatch] = useState<ImportBatch | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const shownBatchId = useRef<string | null>(null);

  // Declared before the effect that loads, so that the first load finds its batch shown.
  useEffect(() => {
    shownBatchId.current = batchId;
    return () => {
      shownBatchId.current = null;
    };
  }, [batchId]);

  const load = useCallback(async () => {
    const isShown = () => shownBatchId.current === batchId;
    if (batchId === "" || !isShown()) return;
    setError("");
    try {
      const answer = await invoiceImportsApi.getBatch(batchId);
      if (isShown()) setBatch(answer ?? null);
    } catch (failure) {
      if (isShown()) setError(failureText(failure, "Failed to load invoice import."));
    } finally {
      if (isShown()) setLoading(false);
    }
  }, [batchId]);

  /** Never rejects; tells whether the request succeeded, also once its batch is no longer shown. */
  const send = useCallback(
    async (request: () => Promise<ImportBatch | undefined>, fallback: string) => {
      const isShown = () => shownBatchId.current === batchId;
      setSaving(true);
      setError("");
      try {
        const answer = await request();
        // An empty answer leaves no batch to show.
        if (isShown()) setBatch(answer ?? null);
        return true;
      } catch (failure) {
        if (isShown()) setError(failureText(failure, fallback));
        return false;
      } finally {
        setSaving(false);
      }
    },
    [batchId],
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
