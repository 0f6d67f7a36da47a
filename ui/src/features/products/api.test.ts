import { describe, expect, test } from "vitest";
import { ProductsApi } from "@/features/products/api";
import { recordingClient } from "@/lib/api/fake-transport";

describe("ProductsApi", () => {
  test.each([
    ["no search text", "", 10, "/api/products?pageSize=10"],
    ["a text with a query character", "a&b", 10, "/api/products?search=a%26b&pageSize=10"],
    ["no page size", "tea", undefined, "/api/products?search=tea"],
    ["nothing set", undefined, 0, "/api/products"],
  ])("list with %s", async (_, search, pageSize, url) => {
    const { client, sent } = recordingClient('{"items":[]}');
    await new ProductsApi(client).list(search, pageSize);
    expect(sent()).toEqual([{ url, method: "GET", body: undefined }]);
  });

  test("a barcode is encoded as one path segment", async () => {
    const { client, sent } = recordingClient();
    await new ProductsApi(client).lookupByBarcode("AB/12 é?");
    expect(sent()[0]?.url).toBe("/api/products/by-barcode/AB%2F12%20%C3%A9%3F");
  });

  test.each([
    ["an empty answer", ""],
    ["null", "null"],
  ])("a look-up answered with %s finds no product", async (_, body) => {
    const { client } = recordingClient(body);
    await expect(new ProductsApi(client).lookupByBarcode("123")).resolves.toBeUndefined();
  });

  test("associating a barcode posts the association to the product", async () => {
    const { client, sent } = recordingClient("");
    await new ProductsApi(client).associateBarcode("p-1", {
      rawBarcode: "5012",
      batchId: "b-1",
      lineId: "l-1",
    });
    expect(sent()).toEqual([
      {
        url: "/api/products/p-1/barcode",
        method: "POST",
        body: '{"rawBarcode":"5012","batchId":"b-1","lineId":"l-1"}',
      },
    ]);
  });
});
