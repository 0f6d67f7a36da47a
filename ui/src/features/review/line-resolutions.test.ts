import { describe, expect, test } from "vitest";
import type { ImportLine } from "@/features/invoice-imports/types";
import { aLine } from "@/features/review/fake-review-data";
import {
  acceptSuggestionResolution,
  scannedProductResolution,
} from "@/features/review/line-resolutions";

const packs: [string, Partial<ImportLine>, string][] = [
  [
    "resolved values before the invoice's",
    { resolvedUnitsPerPack: 12, packSizeUnits: 6, resolvedQuantityPacks: 3, quantity: 2 },
    '"unitsPerPack":12,"quantityPacks":3',
  ],
  [
    "the invoice's values when the resolved ones are null",
    { resolvedUnitsPerPack: null, packSizeUnits: 6, quantity: 2 },
    '"unitsPerPack":6,"quantityPacks":2',
  ],
  [
    "null kept as null",
    { packSizeUnits: null, quantity: null },
    '"unitsPerPack":null,"quantityPacks":null',
  ],
  ["missing fields left out", {}, ""],
];

describe("resolutions built from a line", () => {
  test.each(packs)("accepting a suggestion takes %s", (_, fields, packJson) => {
    const line = aLine({ id: "l1", suggestedSupplierOfferId: "o-9", ...fields });
    expect(JSON.stringify(acceptSuggestionResolution(line))).toBe(
      `{"action":"match-offer","supplierOfferId":"o-9"${packJson && `,${packJson}`}}`,
    );
  });

  test.each(packs)("a scanned product takes %s", (_, fields, packJson) => {
    const line = aLine({ id: "l1", ...fields });
    expect(JSON.stringify(scannedProductResolution(line, "p-4"))).toBe(
      `{"action":"match-product","productId":"p-4"${packJson && `,${packJson}`}}`,
    );
  });
});
