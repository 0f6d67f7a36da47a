import { describe, expect, it } from "vitest";
import { supplierDisplayName } from "@/features/batches/supplier-display-name";

describe("supplierDisplayName", () => {
  it.each([
    [
      { supplierName: "Harbour Foods", extractedSupplierName: "HF Ltd", supplierSlug: "hf" },
      "Harbour Foods",
    ],
    [
      { supplierName: "   ", extractedSupplierName: "  Harbour Foods \n", supplierSlug: "hf" },
      "Harbour Foods",
    ],
    [
      { supplierName: null, extractedSupplierName: "", supplierSlug: " harbour-foods " },
      "harbour-foods",
    ],
    [{ supplierName: "", extractedSupplierName: " ", supplierSlug: null }, "Unknown supplier"],
    [{}, "Unknown supplier"],
  ])("%j gives %s", (batch, expected) => {
    expect(supplierDisplayName(batch)).toBe(expected);
  });
});
