// @vitest-environment node
// (the web platform's own FormData and File, as in the web view)
import { describe, expect, test } from "vitest";
import { InvoiceImportsApi } from "@/features/invoice-imports/api";
import { recordingClient } from "@/lib/api/fake-transport";

describe("InvoiceImportsApi", () => {
  test.each([
    ["listBatches", (api: InvoiceImportsApi) => api.listBatches(), "GET", "/api/invoice-imports"],
    [
      "getBatch",
      (api: InvoiceImportsApi) => api.getBatch("b 1"),
      "GET",
      "/api/invoice-imports/b 1",
    ],
    [
      "searchOffers without text",
      (api: InvoiceImportsApi) => api.searchOffers("b1", ""),
      "GET",
      "/api/invoice-imports/b1/offers",
    ],
    [
      "searchOffers",
      (api: InvoiceImportsApi) => api.searchOffers("b1", "HF-1 oats"),
      "GET",
      "/api/invoice-imports/b1/offers?search=HF-1%20oats",
    ],
    [
      "commit",
      (api: InvoiceImportsApi) => api.commit("b1"),
      "POST",
      "/api/invoice-imports/b1/commit",
    ],
    [
      "cancel",
      (api: InvoiceImportsApi) => api.cancel("b1"),
      "POST",
      "/api/invoice-imports/b1/cancel",
    ],
  ])("%s", async (_, call, method, url) => {
    const { client, sent } = recordingClient("{}");
    await call(new InvoiceImportsApi(client));
    expect(sent()).toEqual([{ url, method, body: undefined }]);
  });

  test.each([
    ["skip sends only the action", { action: "skip" } as const, '{"action":"skip"}'],
    [
      "a blank sell price is left out",
      {
        action: "create-product",
        sellPrice: undefined,
        unitsPerPack: 6,
        quantityPacks: 2,
      } as const,
      '{"action":"create-product","unitsPerPack":6,"quantityPacks":2}',
    ],
    [
      "a null taken from the line goes as null",
      {
        action: "match-offer",
        supplierOfferId: "o-1",
        unitsPerPack: null,
        quantityPacks: 3,
      } as const,
      '{"action":"match-offer","supplierOfferId":"o-1","unitsPerPack":null,"quantityPacks":3}',
    ],
  ])("resolveLine: %s", async (_, resolution, body) => {
    const { client, sent } = recordingClient("{}");
    await new InvoiceImportsApi(client).resolveLine("b1", "l/1", resolution);
    expect(sent()).toEqual([
      { url: "/api/invoice-imports/b1/lines/l/1/resolve", method: "POST", body },
    ]);
  });

  test("uploadInvoice sends one part 'file' with the file's name and type", async () => {
    const { client, sent } = recordingClient('{"id":"b9"}');
    const file = new File(["%PDF-1.4"], "scan 7.pdf", { type: "application/pdf" });
    await expect(new InvoiceImportsApi(client).uploadInvoice(file)).resolves.toEqual({ id: "b9" });
    const [request] = sent();
    expect(request).toMatchObject({ url: "/api/invoice-imports", method: "POST" });
    const form = request?.body as FormData;
    expect([...form.keys()]).toEqual(["file"]);
    expect(form.get("file")).toMatchObject({ name: "scan 7.pdf", type: "application/pdf" });
  });
});
