import { LoaderCircle, RefreshCw, Upload } from "lucide-react";
import { useRef, useState, type ChangeEvent } from "react";
import { invoiceImportsApi } from "@/app/services";
import { Button } from "@/components/ui/button";
import { ScreenHeading } from "@/components/ui/screen-heading";
import { useToast } from "@/components/ui/toast";
import { BatchesTable } from "@/features/batches/batches-table";
import { useBatchList } from "@/features/batches/use-batch-list";
import { useNavigation } from "@/lib/navigation";
import { useMountedRef } from "@/lib/use-mounted-ref";

/** The list of import batches, with a manual upload of one invoice PDF into a new batch. */
export function BatchesScreen({ refreshSignal }: { refreshSignal: number }) {
  const { batches, isFirstLoad, loadError, load } = useBatchList(refreshSignal);
  const { navigate } = useNavigation();
  const { showToast } = useToast();
  const [isUploading, setIsUploading] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const mounted = useMountedRef();

  async function upload(event: ChangeEvent<HTMLInputElement>) {
    const file = event.currentTarget.files?.[0];
    if (!file) return;
    setIsUploading(true);
    try {
      const batch = await invoiceImportsApi.uploadInvoice(file);
      // Toasts stand above the screens, so the answer is told wherever the user is now; but once
      // the user has moved on, the new batch waits in the list instead of taking over the screen.
      showToast("Invoice uploaded.", "success");
      if (mounted.current) navigate("review", { id: batch.id });
    } catch (failure) {
      showToast(failure instanceof Error ? failure.message : "Upload failed.", "error");
    } finally {
      setIsUploading(false);
      // Lets the same file be chosen again for a new upload.
      if (fileInput.current) fileInput.current.value = "";
    }
  }

  function openBatch(batchId: string) {
    navigate("review", { id: batchId });
  }

  return (
    <section className="flex h-full flex-col">
      <header className="flex items-center justify-between border-b px-6 py-4">
        <div>
          <ScreenHeading className="text-lg font-semibold">Invoice batches</ScreenHeading>
          <p className="text-sm text-muted-foreground">
            Review extraction results and apply goods-in.
          </p>
        </div>
        <div className="flex items-center gap-2">
          <Button
            type="button"
            variant="outline"
            disabled={isFirstLoad}
            onClick={() => void load()}
          >
            <RefreshCw />
            Refresh
          </Button>
          <Button type="button" disabled={isUploading} onClick={() => fileInput.current?.click()}>
            {isUploading ? <LoaderCircle className="animate-spin" /> : <Upload />}
            Upload PDF
          </Button>
          <input
            ref={fileInput}
            type="file"
            accept="application/pdf,.pdf"
            aria-label="Invoice PDF"
            className="hidden"
            onChange={(event) => void upload(event)}
          />
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-6">
        {loadError && (
          <div className="mb-4 rounded-md bg-destructive/10 p-3 text-sm text-destructive">
            {loadError}
          </div>
        )}
        {isFirstLoad ? (
          <div className="flex h-48 items-center justify-center text-muted-foreground">
            <LoaderCircle className="mr-2 animate-spin" />
            Loading batches
          </div>
        ) : batches.length === 0 ? (
          <div className="flex h-48 items-center justify-center rounded-lg border border-dashed text-sm text-muted-foreground">
            No invoice batches yet.
          </div>
        ) : (
          <BatchesTable batches={batches} onOpen={openBatch} />
        )}
      </div>
    </section>
  );
}
