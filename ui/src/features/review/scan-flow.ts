import type { ImportBatch, ImportLine, LineResolution } from "@/features/invoice-imports/types";
import type { ProductsApi } from "@/features/products/api";
import { scannedProductResolution } from "@/features/review/line-resolutions";
import type { ToastType } from "@/components/ui/toast";

export interface ScanContext {
  batch: ImportBatch | null;
  line: ImportLine | undefined;
  products: Pick<ProductsApi, "lookupByBarcode" | "associateBarcode">;
  /** Never rejects; tells whether the resolution was saved. */
  resolveLine: (lineId: string, resolution: LineResolution) => Promise<boolean>;
  load: () => Promise<void>;
  showToast: (message: string, type?: ToastType) => void;
}

/**
 * One scanned barcode for the selected line: a code that belongs to a product matches the line to
 * it; an unknown code is associated with the line's product. Failures end in a toast.
 */
export async function handleScan(scanned: string, context: ScanContext): Promise<void> {
  const { batch, line, products, resolveLine, load, showToast } = context;
  if (!batch || !line) {
    showToast("Select an invoice line before scanning.", "warning");
    return;
  }
  try {
    const product = await products.lookupByBarcode(scanned);
    if (product) {
      // A failed resolve shows in the screen's error line instead.
      if (await resolveLine(line.id, scannedProductResolution(line, product.id))) {
        showToast("Barcode matched an existing product.", "success");
      }
      return;
    }
    const productId = line.resolvedProductId ?? line.resultProductId;
    if (productId === null || productId === undefined) {
      showToast("Resolve or create the line before associating a new barcode.", "warning");
      return;
    }
    await products.associateBarcode(productId, {
      rawBarcode: scanned,
      batchId: batch.id,
      lineId: line.id,
    });
  } catch (failure) {
    showToast(failure instanceof Error ? failure.message : "Barcode scan failed.", "error");
    return;
  }
  // A failed reload shows only in the error line.
  await load();
  showToast("Barcode associated with product.", "success");
}
