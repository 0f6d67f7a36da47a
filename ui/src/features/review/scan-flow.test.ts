import { describe, expect, test, vi } from "vitest";
import type { ImportLine } from "@/features/invoice-imports/types";
import type { Product } from "@/features/products/types";
import { aBatch, aLine } from "@/features/review/fake-review-data";
import { handleScan, type ScanContext } from "@/features/review/scan-flow";
import { ApiError, AppError } from "@/lib/api/errors";

function scanContext(
  overrides: Partial<Pick<ScanContext, "batch" | "line">> = {},
  resolveSucceeds = true,
) {
  const line = aLine({ id: "l1", resolvedUnitsPerPack: 6, quantity: 2 });
  return {
    batch: aBatch({ id: "b1", lines: [line] }),
    line,
    products: {
      lookupByBarcode: vi.fn<(barcode: string) => Promise<Product | undefined>>(),
      associateBarcode: vi.fn(async () => {}),
    },
    resolveLine: vi.fn(async () => resolveSucceeds),
    load: vi.fn(async () => {}),
    showToast: vi.fn(),
    ...overrides,
  };
}

const product: Product = { id: "p-7", name: "Oat milk", displayPrice: 1.5 };

describe("handleScan", () => {
  test.each([
    ["no batch is loaded", { batch: null }],
    ["no line is selected", { line: undefined }],
  ])("warns and sends nothing when %s", async (_, overrides) => {
    const context = scanContext(overrides);
    await handleScan("5012", context);
    expect(context.showToast).toHaveBeenCalledWith(
      "Select an invoice line before scanning.",
      "warning",
    );
    expect(context.products.lookupByBarcode).not.toHaveBeenCalled();
  });

  test("a code of a product matches the line to it, with the text as scanned", async () => {
    const context = scanContext();
    context.products.lookupByBarcode.mockResolvedValue(product);
    await handleScan(" 5012", context);
    expect(context.products.lookupByBarcode).toHaveBeenCalledWith(" 5012");
    expect(context.resolveLine).toHaveBeenCalledWith("l1", {
      action: "match-product",
      productId: "p-7",
      unitsPerPack: 6,
      quantityPacks: 2,
    });
    expect(context.showToast.mock.calls).toEqual([
      ["Barcode matched an existing product.", "success"],
    ]);
    expect(context.products.associateBarcode).not.toHaveBeenCalled();
  });

  test("a failed match shows no toast (the error line shows it)", async () => {
    const context = scanContext({}, false);
    context.products.lookupByBarcode.mockResolvedValue(product);
    await handleScan("5012", context);
    expect(context.showToast).not.toHaveBeenCalled();
  });

  test.each<[string, Partial<ImportLine>, string]>([
    ["the resolved product", { resolvedProductId: "p-r", resultProductId: "p-c" }, "p-r"],
    ["the created product", { resolvedProductId: null, resultProductId: "p-c" }, "p-c"],
  ])("an unknown code is associated with %s, then the batch reloads", async (_, ids, productId) => {
    const line = aLine({ id: "l1", ...ids });
    const context = scanContext({ line });
    context.products.lookupByBarcode.mockResolvedValue(undefined);
    const order: string[] = [];
    context.products.associateBarcode.mockImplementation(async () => void order.push("associate"));
    context.load.mockImplementation(async () => void order.push("load"));
    context.showToast.mockImplementation(() => void order.push("toast"));

    await handleScan("5012", context);
    expect(context.products.associateBarcode).toHaveBeenCalledWith(productId, {
      rawBarcode: "5012",
      batchId: "b1",
      lineId: "l1",
    });
    expect(order).toEqual(["associate", "load", "toast"]);
    expect(context.showToast).toHaveBeenCalledWith("Barcode associated with product.", "success");
  });

  test("an unknown code on a line without a product only warns", async () => {
    const context = scanContext({ line: aLine({ id: "l1" }) });
    context.products.lookupByBarcode.mockResolvedValue(undefined);
    await handleScan("5012", context);
    expect(context.showToast.mock.calls).toEqual([
      ["Resolve or create the line before associating a new barcode.", "warning"],
    ]);
    expect(context.products.associateBarcode).not.toHaveBeenCalled();
    expect(context.resolveLine).not.toHaveBeenCalled();
  });

  test.each([
    ["a look-up answered 404", "lookup", new ApiError(404, "No product."), "No product."],
    [
      "a network failure",
      "lookup",
      AppError.network(),
      "Network error — please check your connection.",
    ],
    ["a thrown text", "lookup", "boom", "Barcode scan failed."],
    ["a failed association", "associate", new ApiError(409, "Barcode taken."), "Barcode taken."],
  ])("%s ends the scan with an error toast", async (_, step, failure, message) => {
    const context = scanContext({ line: aLine({ id: "l1", resolvedProductId: "p-r" }) });
    if (step === "lookup") context.products.lookupByBarcode.mockRejectedValue(failure);
    else {
      context.products.lookupByBarcode.mockResolvedValue(undefined);
      context.products.associateBarcode.mockRejectedValue(failure);
    }
    await handleScan("5012", context);
    expect(context.showToast.mock.calls).toEqual([[message, "error"]]);
    expect(context.load).not.toHaveBeenCalled();
    expect(context.resolveLine).not.toHaveBeenCalled();
  });
});
