import type { ImportBatch } from "@/features/invoice-imports/types";

type SupplierNames = Pick<ImportBatch, "supplierName" | "extractedSupplierName" | "supplierSlug">;

/** The first supplier name that is not blank, trimmed; "Unknown supplier" when none is. */
export function supplierDisplayName(batch: SupplierNames): string {
  for (const name of [batch.supplierName, batch.extractedSupplierName, batch.supplierSlug]) {
    const trimmed = name?.trim();
    if (trimmed) return trimmed;
  }
  return "Unknown supplier";
}
