import type {
  FolderWatchSettings,
  FolderWatchState,
  ProcessedLedger,
} from "@/features/folder-watch/types";
import type { InvoiceImportsApi } from "@/features/invoice-imports/api";
import type { ToastType } from "@/components/ui/toast";

/** What one pass works with: its settings and ledger, the server, and where it reports. */
export interface PassContext {
  settings: FolderWatchSettings;
  ledger: ProcessedLedger;
  api: Pick<InvoiceImportsApi, "uploadInvoice" | "getBatch" | "commit">;
  /** Merges the fields into the latest state. */
  update: (patch: Partial<FolderWatchState>) => void;
  showToast: (message: string, type: ToastType) => void;
  onImported: (batchId: string) => void;
}
