/** One invoice import batch. Statuses the page does not know are shown unchanged. */
export interface ImportBatch {
  id: string;
  status: string;
  supplierName?: string | null;
  extractedSupplierName?: string | null;
  supplierSlug?: string | null;
  sourceFileName: string;
  extractedInvoiceNumber?: string | null;
  extractedInvoiceDate?: string | null;
  extractedGrossTotal?: number | null;
  matchedCount: number;
  exceptionCount: number;
  overallConfidence?: number | null;
  supplierMatchConfidence?: number | null;
  createdAt?: string | null;
  extractionError?: string | null;
  /** Present in the answers of getBatch, resolveLine, commit and cancel. */
  lines?: ImportLine[];
}

/** The statuses in which the server is still working on a batch. */
export const IN_PROGRESS_STATUSES: readonly string[] = ["Uploaded", "Extracting", "Applying"];

/** One invoice line of a batch. */
export interface ImportLine {
  id: string;
  lineNumber: number;
  matchStatus: string;
  matchType?: string | null;
  exceptionReason?: string | null;
  description?: string | null;
  supplierItemCode?: string | null;
  packSizeUnits?: number | null;
  quantity?: number | null;
  resolvedUnitsPerPack?: number | null;
  resolvedQuantityPacks?: number | null;
  unitPrice?: number | null;
  rrp?: number | null;
  suggestedName?: string | null;
  suggestedSupplierOfferId?: string | null;
  suggestedConfidence?: number | null;
  resolvedProductId?: string | null;
  resultProductId?: string | null;
}

/** An item of the supplier's catalogue offered for a batch. */
export interface SupplierOffer {
  id: string;
  supplierProductCode: string;
  name: string | null;
  unitsPerCase: number;
  rrp: number | null;
}

export type ResolutionAction =
  | "match-product"
  | "match-offer"
  | "create-from-offer"
  | "create-product"
  | "override-quantity"
  | "skip";

/**
 * How one line is to be imported. A number without a value is left out (undefined); a resolution
 * built from a line's own values may carry null.
 */
export interface LineResolution {
  action: ResolutionAction;
  productId?: string;
  supplierOfferId?: string;
  sellPrice?: number | null;
  unitsPerPack?: number | null;
  quantityPacks?: number | null;
}
