import { ArrowLeft, CircleCheck, CircleX, LoaderCircle, ScanBarcode } from "lucide-react";
import { Activity, useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { productsApi } from "@/app/services";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { ScreenHeading } from "@/components/ui/screen-heading";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { useToast } from "@/components/ui/toast";
import { supplierDisplayName } from "@/features/batches/supplier-display-name";
import type { ImportLine } from "@/features/invoice-imports/types";
import { ResolveLineDialog } from "@/features/resolve/resolve-line-dialog";
import { ExceptionList } from "@/features/review/exception-list";
import { groupLines } from "@/features/review/line-groups";
import { LinePanel } from "@/features/review/line-panel";
import { acceptSuggestionResolution } from "@/features/review/line-resolutions";
import { handleScan } from "@/features/review/scan-flow";
import { useBarcodeScanner } from "@/features/review/use-barcode-scanner";
import { useImportBatch } from "@/features/review/use-import-batch";
import { formatPercent, shortId } from "@/lib/format";
import { useNavigation } from "@/lib/navigation";

type ReviewTab = "needs-review" | "ready";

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
  const { showToast } = useToast();
  const { batch, loading, saving, error, load, resolveLine, commit, cancel } =
    useImportBatch(batchId);
  const [tab, setTab] = useState<ReviewTab>("needs-review");
  const [selectedLineId, setSelectedLineId] = useState("");
  // The line as it stood when the dialog opened; reloads do not change it. Each opening is a
  // dialog of its own, so entries never pass from one line to another and a late save closes
  // only the dialog that started it.
  const [dialog, setDialog] = useState<{ line: ImportLine; opening: number } | null>(null);
  const openings = useRef(0);
  const openDialog = useCallback(
    (line: ImportLine) => setDialog({ line, opening: ++openings.current }),
    [],
  );
  const closeDialog = (opening: number) =>
    setDialog((current) => (current?.opening === opening ? null : current));

  const groups = useMemo(() => (batch ? groupLines(batch) : null), [batch]);
  const acceptSuggestion = useCallback(
    (line: ImportLine) => void resolveLine(line.id, acceptSuggestionResolution(line)),
    [resolveLine],
  );
  const selectedLine = batch?.lines?.find((line) => line.id === selectedLineId);

  useBarcodeScanner({
    enabled: batch !== null,
    onScan: (scanned) =>
      void handleScan(scanned, {
        batch,
        line: selectedLine,
        products: productsApi,
        resolveLine,
        load,
        showToast,
      }),
  });

  if (batchId === "") return <CentredNote>No batch selected.</CentredNote>;
  if (loading) {
    return (
      <div className="flex h-full items-center justify-center text-muted-foreground">
        <LoaderCircle className="mr-2 animate-spin" />
        Loading invoice
      </div>
    );
  }
  if (!batch || !groups) return <CentredNote>Invoice batch not found.</CentredNote>;

  const applied = batch.status === "Applied";
  // Both panels stay mounted; the one not shown renders after the shown one, when the page is idle.
  const shownWhen = (value: ReviewTab) => (tab === value ? "visible" : "hidden");
  const readyCount = groups.existingProduct.length + groups.willCreate.length;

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
            <ScreenHeading className="text-lg font-semibold">
              {supplierDisplayName(batch)}
            </ScreenHeading>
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
          <Button
            type="button"
            disabled={saving || groups.exceptions.length > 0 || applied}
            onClick={() => void commit()}
          >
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

      <Tabs
        value={tab}
        onValueChange={(value) => setTab(value as ReviewTab)}
        className="min-h-0 flex-1 overflow-hidden px-6 py-4"
      >
        <div className="flex items-center justify-between">
          <TabsList>
            <TabsTrigger value="ready">Ready ({readyCount})</TabsTrigger>
            <TabsTrigger value="needs-review">
              Needs review ({groups.exceptions.length})
            </TabsTrigger>
          </TabsList>
          <div className="flex items-center gap-2 text-sm text-muted-foreground">
            <ScanBarcode className="h-4 w-4" />
            {selectedLine ? `Line ${selectedLine.lineNumber} selected` : "No line selected"}
          </div>
        </div>

        {/* The panels take the focus, out of the Tab order, when the last row of a list leaves. */}
        <TabsContent
          value="ready"
          tabIndex={-1}
          className="grid h-[calc(100%-48px)] content-start gap-4 overflow-y-auto xl:grid-cols-2"
        >
          <Activity mode={shownWhen("ready")}>
            <LinePanel
              title="Existing product (goods-in only)"
              lines={groups.existingProduct}
              selectedLineId={selectedLineId}
              onSelect={setSelectedLineId}
              onResolve={openDialog}
            />
            <LinePanel
              title="Will create"
              lines={groups.willCreate}
              selectedLineId={selectedLineId}
              onSelect={setSelectedLineId}
              onResolve={openDialog}
            />
          </Activity>
        </TabsContent>
        <TabsContent
          value="needs-review"
          tabIndex={-1}
          className="h-[calc(100%-48px)] overflow-y-auto"
        >
          <Activity mode={shownWhen("needs-review")}>
            <ExceptionList
              lines={groups.exceptions}
              selectedLineId={selectedLineId}
              saving={saving}
              onSelect={setSelectedLineId}
              onAccept={acceptSuggestion}
              onResolve={openDialog}
            />
          </Activity>
        </TabsContent>
      </Tabs>

      {dialog && (
        <ResolveLineDialog
          key={dialog.opening}
          batchId={batch.id}
          line={dialog.line}
          saving={saving}
          onResolve={resolveLine}
          onClose={() => closeDialog(dialog.opening)}
        />
      )}
    </section>
  );
}
