import type { ImportLine, LineResolution } from "@/features/invoice-imports/types";

// The line's own values go as they are: null stays null, a missing field stays out of the body.
function packFields(line: ImportLine) {
  return {
    unitsPerPack: line.resolvedUnitsPerPack ?? line.packSizeUnits,
    quantityPacks: line.resolvedQuantityPacks ?? line.quantity,
  };
}

/** Takes the line's suggested catalogue item. */
export function acceptSuggestionResolution(line: ImportLine): LineResolution {
  return {
    action: "match-offer",
    supplierOfferId: line.suggestedSupplierOfferId ?? undefined,
    ...packFields(line),
  };
}

/** Matches the line to the product that carries a scanned barcode. */
export function scannedProductResolution(line: ImportLine, productId: string): LineResolution {
  return { action: "match-product", productId, ...packFields(line) };
}
