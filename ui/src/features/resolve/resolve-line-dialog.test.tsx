import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, test, vi } from "vitest";
import type { ImportLine, LineResolution, SupplierOffer } from "@/features/invoice-imports/types";
import type { ProductList } from "@/features/products/types";
import { ResolveLineDialog } from "@/features/resolve/resolve-line-dialog";
import { ApiError } from "@/lib/api/errors";
import { focusable } from "@/lib/focus-place";

const api = vi.hoisted(() => ({
  productsApi: { list: vi.fn<(search?: string, pageSize?: number) => Promise<ProductList>>() },
  invoiceImportsApi: {
    searchOffers: vi.fn<(batchId: string, search?: string) => Promise<SupplierOffer[]>>(),
  },
}));
vi.mock("@/app/services", () => api);

const line: ImportLine = {
  id: "l-4",
  lineNumber: 4,
  matchStatus: "Exception",
  description: " Oat milk 1L ",
  supplierItemCode: "HF-1",
  packSizeUnits: 6,
  quantity: 2,
  rrp: 1.5,
};

const offers: SupplierOffer[] = [
  { id: "o-1", supplierProductCode: "HF-1", name: "Oat milk", unitsPerCase: 12, rrp: 1.75 },
  { id: "o-2", supplierProductCode: "HF-2", name: null, unitsPerCase: 24, rrp: null },
];

function renderDialog(fields: Partial<ImportLine> = {}, saving = false) {
  const onResolve = vi.fn<(lineId: string, resolution: LineResolution) => Promise<void>>(
    async () => {},
  );
  const onClose = vi.fn();
  render(
    <ResolveLineDialog
      batchId="b-1"
      line={{ ...line, ...fields }}
      saving={saving}
      onResolve={onResolve}
      onClose={onClose}
    />,
  );
  return { onResolve, onClose };
}

const panel = () => within(screen.getByRole("tabpanel"));
const openTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const save = () => fireEvent.click(screen.getByRole("button", { name: "Save resolution" }));
const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const valueOf = (placeholder: string) =>
  (screen.getByPlaceholderText(placeholder) as HTMLInputElement).value;

beforeEach(() => {
  api.productsApi.list.mockResolvedValue({ items: [] });
  api.invoiceImportsApi.searchOffers.mockResolvedValue([]);
});

describe("ResolveLineDialog", () => {
  test("shows the line and starts in 'Match product' with the line's values", () => {
    renderDialog();
    expect(screen.getByRole("dialog", { name: "Resolve invoice line 4" })).toBeTruthy();
    expect(screen.getByText("HF-1 - Oat milk 1L")).toBeTruthy();
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual([
      "Match product",
      "Use catalogue",
      "Create from catalogue",
      "Create from line",
      "Override",
      "Skip",
    ]);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Match product");
    expect(valueOf("Search products")).toBe(" Oat milk 1L ");
    expect(valueOf("Units per pack")).toBe("6");
    expect(valueOf("Quantity packs")).toBe("2");
    openTab("Use catalogue");
    expect(
      panel().getByPlaceholderText("Search catalogue by code, barcode or name"),
    ).toHaveProperty("value", "HF-1");
    expect(panel().queryByText(/^Selected:/)).toBeNull();
    openTab("Create from catalogue");
    expect(panel().getByPlaceholderText("Sell price")).toHaveProperty("value", "1.5");
  });

  test.each<[string, Partial<ImportLine>, Record<string, string>]>([
    [
      "resolved values first, the description as catalogue search",
      {
        supplierItemCode: null,
        resolvedUnitsPerPack: 1.5,
        resolvedQuantityPacks: 0,
        rrp: null,
      },
      { catalogue: " Oat milk 1L ", units: "1.5", quantity: "0", price: "" },
    ],
    [
      "empty texts when nothing is known",
      {
        description: null,
        supplierItemCode: undefined,
        packSizeUnits: null,
        quantity: undefined,
        rrp: undefined,
      },
      { catalogue: "", units: "", quantity: "", price: "" },
    ],
    [
      "an empty code counts as present",
      { supplierItemCode: "" },
      { catalogue: "", units: "6", quantity: "2", price: "1.5" },
    ],
  ])("starts from %s", (_, fields, expected) => {
    renderDialog(fields);
    openTab("Create from catalogue");
    expect({
      catalogue: (
        panel().getByPlaceholderText(
          "Search catalogue by code, barcode or name",
        ) as HTMLInputElement
      ).value,
      units: valueOf("Units per pack"),
      quantity: valueOf("Quantity packs"),
      price: (panel().getByPlaceholderText("Sell price") as HTMLInputElement).value,
    }).toEqual(expected);
  });

  test("a line without code and description says so in the header", () => {
    renderDialog({ supplierItemCode: null, description: undefined });
    expect(screen.getByText("No code - No description")).toBeTruthy();
  });

  test.each([
    ["its name", { suggestedName: "Oat milk" }, "Selected: Oat milk"],
    ["its id without a name", {}, "Selected: o-9"],
  ])(
    "opens with the suggested item selected, showing %s, and saves it at once",
    async (_, name, text) => {
      const { onResolve, onClose } = renderDialog({ suggestedSupplierOfferId: "o-9", ...name });
      openTab("Use catalogue");
      expect(panel().getByText(text)).toBeTruthy();
      save();
      await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
      expect(onResolve).toHaveBeenCalledWith("l-4", {
        action: "match-offer",
        supplierOfferId: "o-9",
        unitsPerPack: 6,
        quantityPacks: 2,
      });
    },
  );

  test.each([
    ["Match product", "Select a product."],
    ["Use catalogue", "Select a catalogue item."],
    ["Create from catalogue", "Select a catalogue item."],
  ])("'%s' without a choice shows %j and sends nothing", (tab, message) => {
    const { onResolve, onClose } = renderDialog({ resolvedProductId: "p-already" });
    openTab(tab);
    save();
    expect(screen.getByText(message).className).toContain("text-destructive");
    expect(onResolve).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  test("finds products on 'Search' only, and saves the chosen one with the pack texts", async () => {
    const { onResolve, onClose } = renderDialog();
    fireEvent.keyDown(screen.getByPlaceholderText("Search products"), { key: "Enter" });
    expect(api.productsApi.list).not.toHaveBeenCalled();

    api.productsApi.list.mockResolvedValue({
      items: [
        { id: "p-1", name: "Oat milk", displayPrice: 1.2 },
        { id: "p-2", name: "Soy milk", displayPrice: null },
      ],
    });
    type("Search products", "");
    fireEvent.click(panel().getByRole("button", { name: "Search" }));
    expect(api.productsApi.list).toHaveBeenCalledWith("", 10);
    const soy = await panel().findByRole("button", { name: /^Soy milk/ });
    expect(panel().getByRole("button", { name: /^Oat milk/ }).textContent).toBe("Oat milk£1.20");
    expect(soy.textContent).toBe("Soy milk-");
    fireEvent.click(soy);
    expect(soy.getAttribute("aria-pressed")).toBe("true");

    type("Units per pack", "abc");
    type("Quantity packs", " 0 ");
    save();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(JSON.stringify(onResolve.mock.calls[0]?.[1])).toBe(
      '{"action":"match-product","productId":"p-2","quantityPacks":0}',
    );
  });

  test("choosing a catalogue item sets the pack size and fills only a blank sell price", async () => {
    api.invoiceImportsApi.searchOffers.mockResolvedValue(offers);
    const { onResolve } = renderDialog({ rrp: null });
    openTab("Create from catalogue");
    fireEvent.click(panel().getByRole("button", { name: "Search" }));
    expect(api.invoiceImportsApi.searchOffers).toHaveBeenCalledWith("b-1", "HF-1");

    const second = await panel().findByRole("button", { name: /^HF-2/ });
    expect(second.textContent).toBe("HF-2 - Catalogue item24 units");
    expect(panel().getByRole("button", { name: /^HF-1/ }).textContent).toBe(
      "HF-1 - Oat milk12 units, RRP £1.75",
    );
    fireEvent.click(second);
    expect(panel().getByText("Selected: HF-2 - Catalogue item")).toBeTruthy();
    expect(valueOf("Units per pack")).toBe("24");
    expect(panel().getByPlaceholderText("Sell price")).toHaveProperty("value", "");

    fireEvent.click(panel().getByRole("button", { name: /^HF-1/ }));
    expect(panel().getByText("Selected: HF-1 - Oat milk")).toBeTruthy();
    expect(valueOf("Units per pack")).toBe("12");
    expect(panel().getByPlaceholderText("Sell price")).toHaveProperty("value", "1.75");

    fireEvent.change(panel().getByPlaceholderText("Sell price"), { target: { value: "1.99" } });
    fireEvent.click(panel().getByRole("button", { name: /^HF-2/ }));
    fireEvent.click(panel().getByRole("button", { name: /^HF-1/ }));
    expect(panel().getByPlaceholderText("Sell price")).toHaveProperty("value", "1.99");

    // The catalogue selection is shared with "Use catalogue".
    openTab("Use catalogue");
    expect(panel().getByText("Selected: HF-1 - Oat milk")).toBeTruthy();
    openTab("Create from catalogue");
    save();
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalled());
    expect(JSON.stringify(onResolve.mock.calls[0]?.[1])).toBe(
      '{"action":"create-from-offer","supplierOfferId":"o-1","sellPrice":1.99,"unitsPerPack":12,"quantityPacks":2}',
    );
  });

  test.each([
    ["Match product", "products", new ApiError(500, "Server says no."), "Server says no."],
    ["Match product", "products", "offline", "Failed to search products."],
    ["Use catalogue", "catalogue", "offline", "Failed to search catalogue items."],
  ])("a failed search in '%s' shows the failure", async (tab, which, failure, message) => {
    if (which === "products") api.productsApi.list.mockRejectedValue(failure);
    else api.invoiceImportsApi.searchOffers.mockRejectedValue(failure);
    renderDialog();
    openTab(tab);
    fireEvent.click(panel().getByRole("button", { name: "Search" }));
    expect((await screen.findByText(message)).className).toContain("text-destructive");
  });

  test("a failed search keeps the list; the next search clears the box as it starts", async () => {
    api.invoiceImportsApi.searchOffers.mockResolvedValueOnce(offers);
    api.invoiceImportsApi.searchOffers.mockRejectedValueOnce("offline");
    let answer!: (found: SupplierOffer[]) => void;
    api.invoiceImportsApi.searchOffers.mockImplementationOnce(
      () => new Promise((resolve) => (answer = resolve)),
    );
    renderDialog();
    openTab("Use catalogue");
    const searchButton = panel().getByRole("button", { name: "Search" });
    fireEvent.click(searchButton);
    await panel().findByText("HF-2");

    fireEvent.click(searchButton);
    await screen.findByText("Failed to search catalogue items.");
    expect(panel().getByText("HF-2")).toBeTruthy();

    fireEvent.click(searchButton);
    expect(screen.queryByText("Failed to search catalogue items.")).toBeNull();
    expect(searchButton).toHaveProperty("disabled", true);
    answer([]);
    await vi.waitFor(() => expect(searchButton).toHaveProperty("disabled", false));
    expect(panel().queryByText("HF-2")).toBeNull();
  });

  test.each([
    ["products", "Match product", "Oat milk£1.20"],
    ["catalogue", "Use catalogue", "HF-1 - Oat milk12 units, RRP £1.75"],
  ])(
    "Enter on the %s 'Search' keeps the focus on it while it runs; one Tab reaches the first result",
    async (which, tab, firstResult) => {
      let answer!: () => void;
      const held = new Promise<void>((resolve) => (answer = resolve));
      if (which === "products") {
        api.productsApi.list.mockImplementation(async () => {
          await held;
          return { items: [{ id: "p-1", name: "Oat milk", displayPrice: 1.2 }] };
        });
      } else {
        api.invoiceImportsApi.searchOffers.mockImplementation(async () => {
          await held;
          return offers;
        });
      }
      const user = userEvent.setup();
      renderDialog();
      openTab(tab);
      const searchButton = panel().getByRole("button", { name: "Search" });
      act(() => searchButton.focus());
      await user.keyboard("{Enter}");
      await user.keyboard("{Enter}");

      // Running: disabled for assistive technology and to presses, yet still holding the focus.
      expect(searchButton.getAttribute("aria-disabled")).toBe("true");
      expect(searchButton.querySelector(".animate-spin")).not.toBeNull();
      expect(focusable(searchButton)).toBe(true);
      expect(document.activeElement).toBe(searchButton);
      const search =
        which === "products" ? api.productsApi.list : api.invoiceImportsApi.searchOffers;
      expect(search).toHaveBeenCalledTimes(1);

      await act(async () => answer());
      expect(document.activeElement).toBe(searchButton);
      await user.tab();
      expect(document.activeElement?.textContent).toBe(firstResult);
    },
  );

  test("a validation message stays until a search starts", async () => {
    renderDialog();
    save();
    openTab("Skip");
    expect(screen.getByText("Select a product.")).toBeTruthy();
    openTab("Use catalogue");
    fireEvent.click(panel().getByRole("button", { name: "Search" }));
    expect(screen.queryByText("Select a product.")).toBeNull();
    await vi.waitFor(() => expect(api.invoiceImportsApi.searchOffers).toHaveBeenCalled());
  });

  test("'Skip' hides the pack inputs and sends only its action", async () => {
    const { onResolve } = renderDialog();
    openTab("Skip");
    expect(panel().getByText("This line will not create products or adjust stock.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Units per pack")).toBeNull();
    save();
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalledWith("l-4", { action: "skip" }));
  });

  test.each([
    [" Oat milk 1L ", "Oat milk 1L"],
    ["   ", "Invoice item"],
    [null, "Invoice item"],
  ])("'Create from line' shows %j as %j and sends no name", async (description, name) => {
    const { onResolve } = renderDialog({ description });
    openTab("Create from line");
    const nameInput = panel().getByPlaceholderText("Product name");
    expect(nameInput).toHaveProperty("value", name);
    expect(nameInput).toHaveProperty("readOnly", true);
    save();
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalled());
    expect(JSON.stringify(onResolve.mock.calls[0]?.[1])).toBe(
      '{"action":"create-product","sellPrice":1.5,"unitsPerPack":6,"quantityPacks":2}',
    );
  });

  test("'Override' sends the pack texts that hold numbers", async () => {
    const { onResolve } = renderDialog();
    openTab("Override");
    expect(
      panel().getByText("Confirm the pack and quantity before applying goods-in."),
    ).toBeTruthy();
    type("Units per pack", " 12 ");
    type("Quantity packs", "");
    save();
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalled());
    expect(JSON.stringify(onResolve.mock.calls[0]?.[1])).toBe(
      '{"action":"override-quantity","unitsPerPack":12}',
    );
  });

  test("closes only after the resolve request has ended", async () => {
    const { onResolve, onClose } = renderDialog();
    let finish!: () => void;
    onResolve.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    openTab("Skip");
    save();
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalled());
    expect(onClose).not.toHaveBeenCalled();
    finish();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  test("'Close' closes the dialog", () => {
    const { onClose } = renderDialog();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test("while the batch is saving, 'Close' and 'Save resolution' are disabled", () => {
    renderDialog({}, true);
    expect(screen.getByRole("button", { name: "Close" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Save resolution" })).toHaveProperty(
      "disabled",
      true,
    );
  });
});
