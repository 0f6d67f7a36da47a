import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ToastProvider } from "@/components/ui/toast";
import type { ImportBatch, LineResolution } from "@/features/invoice-imports/types";
import type { BarcodeAssociation, Product } from "@/features/products/types";
import { aBatch, aLine } from "@/features/review/fake-review-data";
import { typeBurst } from "@/features/review/fake-keys";
import { ReviewScreen } from "@/features/review/review-screen";
import { ApiError } from "@/lib/api/errors";
import { focusable } from "@/lib/focus-place";
import { NavigationProvider, useNavigation, type ScreenParams } from "@/lib/navigation";

const api = vi.hoisted(() => ({
  invoiceImportsApi: {
    getBatch: vi.fn<(batchId: string) => Promise<ImportBatch>>(),
    resolveLine:
      vi.fn<
        (batchId: string, lineId: string, resolution: LineResolution) => Promise<ImportBatch>
      >(),
    commit: vi.fn<(batchId: string) => Promise<ImportBatch>>(),
    cancel: vi.fn<(batchId: string) => Promise<ImportBatch>>(),
    searchOffers: vi.fn(async () => []),
  },
  productsApi: {
    lookupByBarcode: vi.fn<(barcode: string) => Promise<Product | undefined>>(),
    associateBarcode: vi.fn<(productId: string, body: BarcodeAssociation) => Promise<void>>(),
    list: vi.fn(async () => ({ items: [] })),
  },
}));
vi.mock("@/app/services", () => api);
const { getBatch, resolveLine, commit, cancel } = api.invoiceImportsApi;

/** Opens the review screen with the given parameters, as the batches screen does. */
function OpenReview({ params }: { params: ScreenParams }) {
  const { screen: current, navigate } = useNavigation();
  useEffect(() => navigate("review", params), [navigate, params]);
  return current === "review" ? <ReviewScreen /> : <p>Screen {current}</p>;
}

/** Lets answered requests and due timers run. */
const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

const reviewTree = (params: ScreenParams) => (
  <NavigationProvider>
    <ToastProvider>
      <OpenReview params={params} />
    </ToastProvider>
  </NavigationProvider>
);

async function openReview(params: ScreenParams = { id: "b1" }) {
  const view = render(reviewTree(params));
  await settle();
  return view;
}

/** A request whose answer the test gives when it wants. */
function heldAnswer(request: typeof getBatch | typeof resolveLine | typeof commit) {
  let answer!: (batch: ImportBatch) => void;
  let fail!: (failure: unknown) => void;
  request.mockImplementationOnce(
    () =>
      new Promise((resolve, reject) => {
        answer = resolve;
        fail = reject;
      }),
  );
  return {
    answer: (batch: ImportBatch) => act(async () => answer(batch)),
    fail: (failure: unknown) => act(async () => fail(failure)),
  };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const toasts = () => screen.queryAllByTestId("toast").map((toast) => toast.textContent);
const errorLine = () => document.querySelector(".bg-destructive\\/10")?.textContent ?? null;

const exceptionLine = aLine({
  id: "l3",
  lineNumber: 3,
  matchStatus: "Exception",
  exceptionReason: "FuzzySuggestion",
  suggestedSupplierOfferId: "o-3",
  suggestedName: "Oat milk 1L",
  suggestedConfidence: 0.875,
  packSizeUnits: 6,
  quantity: 2,
});
const readyLine = aLine({
  id: "l1",
  lineNumber: 1,
  matchStatus: "Matched",
  description: "Rye bread",
  supplierItemCode: "RB-1",
  resolvedUnitsPerPack: 10,
  packSizeUnits: 8,
  quantity: 4,
  unitPrice: 12.5,
  resolvedProductId: "p-rye",
});
const createLine = aLine({ id: "l2", lineNumber: 2, matchType: "AutoCreate", description: null });
const reviewing = aBatch({ id: "b1", lines: [readyLine, createLine, exceptionLine] });

beforeEach(() => {
  vi.useFakeTimers();
  getBatch.mockResolvedValue(reviewing);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("ReviewScreen states", () => {
  test("without a batch id it asks nothing and says so", async () => {
    await openReview({});
    expect(screen.getByText("No batch selected.")).toBeTruthy();
    expect(getBatch).not.toHaveBeenCalled();
  });

  test("shows the loading line until the first answer, then the batch", async () => {
    let answer!: (batch: ImportBatch) => void;
    getBatch.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await openReview();
    expect(screen.getByText("Loading invoice")).toBeTruthy();
    await act(async () => answer(reviewing));
    expect(getBatch).toHaveBeenCalledWith("b1");
    expect(screen.getByRole("heading", { name: "Hollis Foods" })).toBeTruthy();
    expect(screen.getByText("INV-77 - inv-77.pdf")).toBeTruthy();
    expect(screen.getByText("Supplier 92%")).toBeTruthy();
  });

  test("names the batch by its short id and the next supplier name when the invoice has none", async () => {
    getBatch.mockResolvedValue(
      aBatch({
        id: "0123456789ab",
        supplierName: " ",
        extractedSupplierName: "Hollis",
        extractedInvoiceNumber: null,
        supplierMatchConfidence: null,
      }),
    );
    await openReview();
    expect(screen.getByRole("heading", { name: "Hollis" })).toBeTruthy();
    expect(screen.getByText("01234567 - inv-77.pdf")).toBeTruthy();
    expect(screen.getByText("Supplier -")).toBeTruthy();
  });

  test.each([
    ["the server's message", new ApiError(404, "Not found here.")],
    ["a thrown text", "offline"],
  ])("a failed first load with %s shows only 'Invoice batch not found.'", async (_, failure) => {
    getBatch.mockRejectedValue(failure);
    await openReview();
    expect(screen.getByText("Invoice batch not found.")).toBeTruthy();
    expect(errorLine()).toBeNull();
  });

  test("the back button returns to the batches without parameters", async () => {
    await openReview();
    fireEvent.click(button("Back to batches"));
    expect(screen.getByText("Screen batches")).toBeTruthy();
  });
});

describe("ReviewScreen lines", () => {
  test("opens on 'Needs review' and lists the lines by status with their details", async () => {
    await openReview();
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Needs review (1)");
    const row = screen.getByRole("button", { name: /^Line 3/ });
    expect(within(row).getByText("FuzzySuggestion")).toBeTruthy();
    expect(within(row).getByText("88%")).toBeTruthy();
    expect(within(row).getByText("Suggestion Oat milk 1L")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "Ready (2)" }));
    const panel = (title: string) =>
      within(screen.getByRole("heading", { name: title }).closest(".rounded-lg") as HTMLElement);
    const details = (row: HTMLElement) =>
      [...row.querySelectorAll(".text-xs span")].map((detail) => detail.textContent);

    const ready = panel("Existing product (goods-in only)").getByRole("button", {
      name: /^Line 1/,
    });
    expect(within(ready).getByText("Rye bread")).toBeTruthy();
    expect(details(ready)).toEqual(["Code RB-1", "Pack 10", "Qty 4", "Cost £12.50"]);
    const created = panel("Will create").getByRole("button", { name: /^Line 2/ });
    expect(within(created).getByText("No description")).toBeTruthy();
    expect(details(created)).toEqual(["Code -", "Pack -", "Qty -", "Cost -"]);
  });

  test.each([
    ["no lines", []],
    ["only skipped lines", [aLine({ id: "s", matchStatus: "Skipped" })]],
  ])("a batch with %s shows empty tabs and may be committed", async (_, lines) => {
    getBatch.mockResolvedValue(aBatch({ lines }));
    await openReview();
    expect(screen.getByText("No exception lines.")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Ready (0)" }));
    expect(screen.getAllByText("No lines.")).toHaveLength(2);
    expect(screen.getByRole("tab", { name: "Needs review (0)" })).toBeTruthy();
    expect(button("Approve all & commit").disabled).toBe(false);
  });

  test.each([
    [
      "Reviewing with an exception line",
      "Reviewing",
      [exceptionLine],
      { cancel: false, commit: true },
    ],
    ["Applied", "Applied", [readyLine], { cancel: true, commit: true }],
    ["Cancelled", "Cancelled", [readyLine], { cancel: false, commit: false }],
  ])("a batch %s disables its buttons as the status says", async (_, status, lines, disabled) => {
    getBatch.mockResolvedValue(aBatch({ status, lines }));
    await openReview();
    expect({
      cancel: button("Cancel").disabled,
      commit: button("Approve all & commit").disabled,
    }).toEqual(disabled);
  });

  test("choosing a row selects its line; the selection holds across tabs", async () => {
    await openReview();
    expect(screen.getByText("No line selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Line 3/ }));
    expect(screen.getByText("Line 3 selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Ready (2)" }));
    fireEvent.keyDown(screen.getByRole("button", { name: /^Line 1/ }), { key: " " });
    expect(screen.getByText("Line 1 selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Line 2/ }));
    expect(screen.getByRole("button", { name: /^Line 2/ }).getAttribute("aria-pressed")).toBe(
      "true",
    );
    // "Edit" opens the dialog without selecting its row.
    fireEvent.click(
      within(screen.getByRole("button", { name: /^Line 1/ })).getByRole("button", { name: "Edit" }),
    );
    expect(screen.getByText("Line 2 selected")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 1" })).toBeTruthy();
  });
});

describe("ReviewScreen polling", () => {
  test("reloads every 2 s while the batch is in progress, and stops when it leaves", async () => {
    getBatch
      .mockResolvedValueOnce(aBatch({ status: "Uploaded" }))
      .mockResolvedValueOnce(aBatch({ status: "Extracting" }))
      .mockResolvedValueOnce(aBatch({ status: "Reviewing" }));
    await openReview();
    expect(getBatch).toHaveBeenCalledTimes(1);
    await settle(1999);
    expect(getBatch).toHaveBeenCalledTimes(1);
    await settle(1);
    expect(getBatch).toHaveBeenCalledTimes(2);
    await settle(2000);
    expect(getBatch).toHaveBeenCalledTimes(3);
    await settle(20_000);
    expect(getBatch).toHaveBeenCalledTimes(3);
  });

  test("stops polling when the screen is left", async () => {
    getBatch.mockResolvedValue(aBatch({ status: "Extracting" }));
    const view = await openReview();
    await settle(2000);
    expect(getBatch).toHaveBeenCalledTimes(2);
    view.unmount();
    await settle(10_000);
    expect(getBatch).toHaveBeenCalledTimes(2);
  });

  test("a failed reload keeps the batch and the pace; the next reload clears its error", async () => {
    getBatch
      .mockResolvedValueOnce(aBatch({ status: "Applying" }))
      .mockRejectedValueOnce(new ApiError(502, "Bad gateway."))
      .mockResolvedValueOnce(aBatch({ status: "Applying" }));
    await openReview();
    await settle(2000);
    expect(errorLine()).toBe("Bad gateway.");
    expect(screen.getByRole("heading", { name: "Hollis Foods" })).toBeTruthy();
    await settle(2000);
    expect(getBatch).toHaveBeenCalledTimes(3);
    expect(errorLine()).toBeNull();
  });

  test("a commit answered 'Applying' polls until the batch is 'Applied'", async () => {
    getBatch.mockResolvedValue(aBatch({ lines: [readyLine] }));
    commit.mockResolvedValue(aBatch({ status: "Applying", lines: [readyLine] }));
    await openReview();
    fireEvent.click(button("Approve all & commit"));
    await settle();
    expect(commit).toHaveBeenCalledWith("b1");
    getBatch.mockResolvedValue(aBatch({ status: "Applied", lines: [readyLine] }));
    await settle(2000);
    expect(getBatch).toHaveBeenCalledTimes(2);
    expect(button("Approve all & commit").disabled).toBe(true);
    await settle(10_000);
    expect(getBatch).toHaveBeenCalledTimes(2);
    expect(toasts()).toEqual([]);
  });
});

describe("ReviewScreen actions", () => {
  test("'Accept suggestion' resolves the line with its suggested item, disabled while saving", async () => {
    let answer!: (batch: ImportBatch) => void;
    resolveLine.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    await openReview();
    fireEvent.click(button("Accept suggestion"));
    expect(resolveLine).toHaveBeenCalledWith("b1", "l3", {
      action: "match-offer",
      supplierOfferId: "o-3",
      unitsPerPack: 6,
      quantityPacks: 2,
    });
    await settle();
    expect(button("Accept suggestion").disabled).toBe(true);
    expect(button("Cancel").disabled).toBe(true);
    expect(button("Resolve").disabled).toBe(false);
    await act(async () =>
      answer(aBatch({ lines: [{ ...exceptionLine, matchStatus: "Resolved" }] })),
    );
    expect(screen.getByRole("tab", { name: "Ready (1)" })).toBeTruthy();
    expect(toasts()).toEqual([]);
  });

  test.each([
    [
      "resolve",
      () => fireEvent.click(button("Accept suggestion")),
      resolveLine,
      "Failed to resolve invoice line.",
    ],
    [
      "commit",
      () => fireEvent.click(button("Approve all & commit")),
      commit,
      "Failed to apply goods-in.",
    ],
    ["cancel", () => fireEvent.click(button("Cancel")), cancel, "Failed to cancel invoice import."],
  ])(
    "a failed %s shows its message or fallback, keeps the batch, and the next attempt clears it",
    async (_, press, request, fallback) => {
      const lines = request === commit ? [readyLine] : [exceptionLine];
      getBatch.mockResolvedValue(aBatch({ lines }));
      request
        .mockRejectedValueOnce(new ApiError(409, "Batch changed."))
        .mockRejectedValueOnce("offline");
      await openReview();
      press();
      await settle();
      expect(errorLine()).toBe("Batch changed.");
      press();
      await settle();
      expect(errorLine()).toBe(fallback);
      expect(screen.getByRole("heading", { name: "Hollis Foods" })).toBeTruthy();

      let answer!: (batch: ImportBatch) => void;
      request.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
      press();
      await settle();
      expect(errorLine()).toBeNull();
      await act(async () => answer(aBatch({ lines })));
    },
  );

  test.each([
    [
      "'Approve all & commit', left disabled by the 'Applied' answer",
      "Approve all & commit",
      commit,
      [readyLine],
      "Applied",
    ],
    ["'Cancel'", "Cancel", cancel, [exceptionLine], "Cancelled"],
    ["a failed 'Accept suggestion'", "Accept suggestion", resolveLine, [exceptionLine], "failed"],
  ] as const)(
    "%s keeps the focus on its button while it runs and after",
    async (_, name, request, lines, answered) => {
      getBatch.mockResolvedValue(aBatch({ lines: [...lines] }));
      const held = heldAnswer(request);
      await openReview();
      const pressed = button(name);
      // As Enter does: the button has the focus, then runs.
      act(() => pressed.focus());
      fireEvent.click(pressed);
      await settle();
      expect(document.activeElement).toBe(pressed);
      expect(focusable(pressed)).toBe(true);
      expect(pressed.getAttribute("aria-disabled")).toBe("true");

      if (answered === "failed") await held.fail(new ApiError(409, "Batch changed."));
      else await held.answer(aBatch({ status: answered, lines: [...lines] }));
      await settle();
      expect(document.activeElement).toBe(button(name));
      expect(focusable(button(name))).toBe(true);
    },
  );

  test("an action answered with nothing leaves no batch to show", async () => {
    cancel.mockResolvedValue(undefined as unknown as ImportBatch);
    await openReview();
    fireEvent.click(button("Cancel"));
    await settle();
    expect(screen.getByText("Invoice batch not found.")).toBeTruthy();
  });

  test("the dialog saves through the batch and closes, also when the request fails", async () => {
    resolveLine.mockRejectedValueOnce(new ApiError(422, "Pack size too large."));
    await openReview();
    fireEvent.click(button("Resolve"));
    const dialog = screen.getByRole("dialog", { name: "Resolve invoice line 3" });
    fireEvent.click(within(dialog).getByRole("tab", { name: "Skip" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Save resolution" }));
    await settle();
    expect(resolveLine).toHaveBeenCalledWith("b1", "l3", { action: "skip" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(errorLine()).toBe("Pack size too large.");

    resolveLine.mockResolvedValueOnce(
      aBatch({ lines: [{ ...exceptionLine, matchStatus: "Skipped" }] }),
    );
    fireEvent.click(button("Resolve"));
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    fireEvent.click(button("Save resolution"));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(errorLine()).toBeNull();
    expect(screen.getByText("No exception lines.")).toBeTruthy();
  });

  test("the dialog keeps the line as it was when opened while the batch reloads", async () => {
    getBatch.mockResolvedValue(aBatch({ status: "Extracting", lines: [exceptionLine] }));
    await openReview();
    fireEvent.click(button("Resolve"));
    getBatch.mockResolvedValue(
      aBatch({ status: "Extracting", lines: [{ ...exceptionLine, lineNumber: 9 }] }),
    );
    await settle(2000);
    expect(screen.getByText("Line 9")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 3" })).toBeTruthy();
  });
});

describe("ReviewScreen scans", () => {
  const product: Product = { id: "p-oat", name: "Oat milk", displayPrice: 1.2 };
  test("a scan without a selected line warns and asks nothing", async () => {
    await openReview();
    typeBurst("5012345");
    expect(toasts()).toEqual(["Select an invoice line before scanning."]);
    expect(api.productsApi.lookupByBarcode).not.toHaveBeenCalled();
  });

  test("a scanned code matches the selected line, not the row whose button has focus", async () => {
    api.productsApi.lookupByBarcode.mockResolvedValue(product);
    resolveLine.mockResolvedValue(
      aBatch({ lines: [{ ...readyLine, resolvedProductId: "p-oat" }] }),
    );
    await openReview();
    fireEvent.click(screen.getByRole("tab", { name: "Ready (2)" }));
    fireEvent.click(screen.getByRole("button", { name: /^Line 1/ }));
    const otherRowsEdit = within(screen.getByRole("button", { name: /^Line 2/ })).getByRole(
      "button",
      { name: "Edit" },
    );
    otherRowsEdit.focus();
    const enter = typeBurst("5012345", { target: otherRowsEdit });
    await settle();
    expect(enter.defaultPrevented).toBe(true);
    expect(api.productsApi.lookupByBarcode).toHaveBeenCalledWith("5012345");
    expect(resolveLine).toHaveBeenCalledWith("b1", "l1", {
      action: "match-product",
      productId: "p-oat",
      unitsPerPack: 10,
      quantityPacks: 4,
    });
    expect(toasts()).toEqual(["Barcode matched an existing product."]);
    expect(screen.getByText("Line 1 selected")).toBeTruthy();
  });

  test("an unknown code is associated with the line's product and the batch reloads", async () => {
    api.productsApi.lookupByBarcode.mockResolvedValue(undefined);
    api.productsApi.associateBarcode.mockResolvedValue();
    await openReview();
    fireEvent.click(screen.getByRole("tab", { name: "Ready (2)" }));
    fireEvent.click(screen.getByRole("button", { name: /^Line 1/ }));
    typeBurst("999");
    await settle();
    expect(api.productsApi.associateBarcode).toHaveBeenCalledWith("p-rye", {
      rawBarcode: "999",
      batchId: "b1",
      lineId: "l1",
    });
    expect(getBatch).toHaveBeenCalledTimes(2);
    expect(toasts()).toEqual(["Barcode associated with product."]);
  });

  test("a slow or short burst, or keys typed into the dialog, are no scan", async () => {
    await openReview();
    fireEvent.click(screen.getByRole("button", { name: /^Line 3/ }));
    typeBurst("12");
    typeBurst("5012", { start: 5000, gap: 51 });
    fireEvent.click(button("Resolve"));
    typeBurst("5012", { start: 9000, target: screen.getByPlaceholderText("Search products") });
    await settle();
    expect(api.productsApi.lookupByBarcode).not.toHaveBeenCalled();
    expect(toasts()).toEqual([]);
  });

  test("scans still work while the dialog is open", async () => {
    api.productsApi.lookupByBarcode.mockRejectedValue(
      new ApiError(404, "No product with that barcode."),
    );
    await openReview();
    fireEvent.click(screen.getByRole("button", { name: /^Line 3/ }));
    fireEvent.click(button("Resolve"));
    typeBurst("5012");
    await settle();
    expect(toasts()).toEqual(["No product with that barcode."]);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});

describe("ReviewScreen answers that come late", () => {
  const otherBatch = aBatch({ id: "b2", supplierName: "Bay Dairy", lines: [exceptionLine] });
  const lateBatch = aBatch({ supplierName: "Late Foods", lines: [] });

  const commitable = aBatch({ lines: [readyLine] });
  test.each([
    ["the first load", reviewing, () => {}, getBatch, "answer"],
    [
      "a commit",
      commitable,
      () => fireEvent.click(button("Approve all & commit")),
      commit,
      "answer",
    ],
    ["a cancel", reviewing, () => fireEvent.click(button("Cancel")), cancel, "fail"],
    [
      "an accepted suggestion",
      reviewing,
      () => fireEvent.click(button("Accept suggestion")),
      resolveLine,
      "fail",
    ],
  ] as const)(
    "%s answered after the screen moved on to another batch changes nothing shown",
    async (_, shownFirst, press, request, outcome) => {
      getBatch.mockResolvedValue(shownFirst);
      const late = heldAnswer(request);
      const view = await openReview();
      press();
      await settle();
      getBatch.mockResolvedValue(otherBatch);
      view.rerender(reviewTree({ id: "b2" }));
      await settle();
      expect(screen.getByRole("heading", { name: "Bay Dairy" })).toBeTruthy();

      if (outcome === "answer") await late.answer(lateBatch);
      else await late.fail(new ApiError(500, "Too late."));
      expect(screen.getByRole("heading", { name: "Bay Dairy" })).toBeTruthy();
      expect(errorLine()).toBeNull();
    },
  );

  test("a scan's association answered after the screen was left sends no reload; its toast shows", async () => {
    api.productsApi.lookupByBarcode.mockResolvedValue(undefined);
    let associated!: () => void;
    api.productsApi.associateBarcode.mockImplementation(
      () => new Promise((resolve) => (associated = resolve)),
    );
    await openReview();
    fireEvent.click(screen.getByRole("tab", { name: "Ready (2)" }));
    fireEvent.click(screen.getByRole("button", { name: /^Line 1/ }));
    typeBurst("999");
    await settle();
    fireEvent.click(button("Back to batches"));
    await act(async () => associated());
    expect(getBatch).toHaveBeenCalledTimes(1);
    expect(toasts()).toEqual(["Barcode associated with product."]);
  });

  test("a dialog's save answered after it was closed leaves the dialog opened since", async () => {
    const dialogSave = heldAnswer(resolveLine);
    resolveLine.mockResolvedValueOnce(reviewing);
    api.productsApi.lookupByBarcode.mockResolvedValue({
      id: "p-oat",
      name: "Oat milk",
      displayPrice: 1,
    });
    await openReview();
    fireEvent.click(screen.getByRole("button", { name: /^Line 3/ }));
    fireEvent.click(button("Resolve"));
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    fireEvent.click(button("Save resolution"));
    // A scan's resolve that ends first ends the shared saving state, so the dialog can close.
    typeBurst("5012345");
    await settle();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    fireEvent.click(button("Resolve"));

    await dialogSave.answer(reviewing);
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 3" })).toBeTruthy();
  });
});

describe("ReviewScreen dialog and focus", () => {
  const pasta = aLine({
    id: "l7",
    lineNumber: 7,
    matchStatus: "Exception",
    description: "Penne Pasta 500g",
    packSizeUnits: 20,
    quantity: 9,
  });
  const twoExceptions = aBatch({ id: "b1", lines: [exceptionLine, pasta] });
  const rowOf = (lineNumber: number) =>
    screen.getByRole("button", { name: new RegExp(`^Line ${lineNumber}\\b`) });
  const resolveOf = (lineNumber: number) =>
    within(rowOf(lineNumber)).getByRole("button", { name: "Resolve" });
  const valueOf = (placeholder: string) =>
    (screen.getByPlaceholderText(placeholder) as HTMLInputElement).value;
  const inDialog = (name: string) =>
    within(screen.getByRole("dialog")).getByRole("button", { name }) as HTMLButtonElement;

  test("another line's dialog, opened past the open one, starts from and saves that line's values", async () => {
    getBatch.mockResolvedValue(twoExceptions);
    resolveLine.mockResolvedValue(twoExceptions);
    await openReview();
    fireEvent.click(resolveOf(7));
    expect(resolveOf(3).closest("[inert]")).not.toBeNull();
    fireEvent.change(screen.getByPlaceholderText("Units per pack"), { target: { value: "24" } });
    fireEvent.click(screen.getByRole("tab", { name: "Override" }));

    // The rows behind are inert, so only a pointer in a test still reaches them.
    fireEvent.click(resolveOf(3));
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 3" })).toBeTruthy();
    expect(
      within(screen.getByRole("dialog")).getByRole("tab", { selected: true }).textContent,
    ).toBe("Match product");
    expect([valueOf("Units per pack"), valueOf("Quantity packs")]).toEqual(["6", "2"]);
    fireEvent.click(screen.getByRole("tab", { name: "Override" }));
    fireEvent.click(inDialog("Save resolution"));
    await settle();
    expect(resolveLine.mock.calls).toEqual([
      ["b1", "l3", { action: "override-quantity", unitsPerPack: 6, quantityPacks: 2 }],
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector("[inert]")).toBeNull();
  });

  test("a save answered after another line's dialog opened leaves that dialog open", async () => {
    getBatch.mockResolvedValue(twoExceptions);
    const firstSave = heldAnswer(resolveLine);
    await openReview();
    fireEvent.click(resolveOf(7));
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    fireEvent.click(inDialog("Save resolution"));
    fireEvent.click(resolveOf(3));

    await firstSave.answer(twoExceptions);
    expect(resolveLine.mock.calls).toEqual([["b1", "l7", { action: "skip" }]]);
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 3" })).toBeTruthy();
    expect(inDialog("Save resolution").disabled).toBe(false);
  });

  test("the dialog takes the focus and gives it back to its opener, or to the row in its line's place", async () => {
    getBatch.mockResolvedValue(twoExceptions);
    resolveLine.mockResolvedValue(
      aBatch({ lines: [{ ...exceptionLine, matchStatus: "Skipped" }, pasta] }),
    );
    await openReview();
    resolveOf(3).focus();
    fireEvent.click(resolveOf(3));
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    fireEvent.click(inDialog("Close"));
    await settle();
    expect(document.activeElement).toBe(resolveOf(3));

    fireEvent.click(resolveOf(3));
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    fireEvent.click(inDialog("Save resolution"));
    await settle();
    expect(screen.queryByText("Line 3")).toBeNull();
    expect(document.activeElement).toBe(rowOf(7));
  });

  test.each([
    ["the row after it", [exceptionLine, { ...pasta, suggestedSupplierOfferId: "o-7" }], 7],
    ["the panel once no row is left", [exceptionLine], null],
  ])("a focused row that leaves its list hands the focus to %s", async (_, lines, nextLine) => {
    getBatch.mockResolvedValue(aBatch({ id: "b1", lines }));
    const accepted = heldAnswer(resolveLine);
    await openReview();
    const accept = within(rowOf(3)).getByRole("button", { name: "Accept suggestion" });
    accept.focus();
    fireEvent.click(accept);
    await accepted.answer(
      aBatch({ id: "b1", lines: lines.filter((line) => line.id !== exceptionLine.id) }),
    );
    await settle();
    const panel = screen.getByRole("tabpanel");
    expect(document.activeElement).toBe(nextLine === null ? panel : rowOf(nextLine));
  });
});
