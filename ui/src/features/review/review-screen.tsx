import { ArrowLeft, CircleCheck, CircleX, LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { useImportBatch } from "@/features/review/use-import-batch";
import { formatPercent, shortId } from "@/lib/format";
import { useNavigation } from "@/lib/navigation";

function CentredNote({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-full items-center justify-center text-sm text-muted-foreground">
      {children}
    </div>
  );
}

/** The screen "review": one batch's lines, their resolution, barcode scans, commit and cancel. */
export function ReviewScreen() {
  const { params, navigate } = useNavigation();
  const batchId = params.id ?? "";
  const { batch, loading, saving, error, commit, cancel } = useImportBatch(batchId);

  if (batchId === "") return <CentredNote>No batch selected.</CentredNote>;
  if (loading) {
    return (
      <div className="flex h-full items-center justify-center text-muted-foreground">
        <LoaderCircle className="mr-2 animate-spin" />
        Loading invoice
      </div>
    );
  }
  if (!batch) return <CentredNote>Invoice batch not found.</CentredNote>;

  const applied = batch.status === "Applied";

  return (
    <section className="flex h-full flex-col">
      <header className="flex items-center justify-between border-b px-6 py-4">
        <div className="flex items-center gap-3">
          <Button
            type="button"
            variant="outline"
            size="icon"
            title="Back to batches"
            onClick={() => navigate("batches")}
          >
            <ArrowLeft />
          </Button>
          <div>
            <p className="text-sm text-muted-foreground">
              {batch.extractedInvoiceNumber ?? shortId(batch.id)} - {batch.sourceFileName}
            </p>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <Badge variant="outline">Supplier {formatPercent(batch.supplierMatchConfidence)}</Badge>
          <Button
            type="button"
            variant="outline"
            disabled={saving || applied}
            onClick={() => void cancel()}
          >
            <CircleX />
            Cancel
          </Button>
          <Button type="button" disabled={saving || applied} onClick={() => void commit()}>
            {saving ? <LoaderCircle className="animate-spin" /> : <CircleCheck />}
            Approve all &amp; commit
          </Button>
        </div>
      </header>
      {error && (
        <div className="mx-6 mt-4 rounded-md bg-destructive/10 p-3 text-sm text-destructive">
          {error}
        </div>
      )}
    </section>
  );
}
