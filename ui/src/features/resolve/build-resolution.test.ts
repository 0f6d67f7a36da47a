import { describe, expect, test } from "vitest";
import { buildResolution, type ResolveChoice } from "@/features/resolve/build-resolution";
import type { ResolveMode } from "@/features/resolve/resolve-mode";

const filled: Omit<ResolveChoice, "mode"> = {
  productId: "p-1",
  offerId: "o-1",
  sellPriceText: "2.49",
  unitsPerPackText: "12",
  quantityPacksText: "3",
};

const body = (mode: ResolveMode, fields: Partial<ResolveChoice> = {}) => {
  const outcome = buildResolution({ ...filled, mode, ...fields });
  return "resolution" in outcome ? JSON.stringify(outcome.resolution) : outcome.validationError;
};

describe("buildResolution", () => {
  test.each<[ResolveMode, string]>([
    ["product", '{"action":"match-product","productId":"p-1","unitsPerPack":12,"quantityPacks":3}'],
    [
      "offer",
      '{"action":"match-offer","supplierOfferId":"o-1","unitsPerPack":12,"quantityPacks":3}',
    ],
    [
      "create",
      '{"action":"create-from-offer","supplierOfferId":"o-1","sellPrice":2.49,"unitsPerPack":12,"quantityPacks":3}',
    ],
    [
      "create-line",
      '{"action":"create-product","sellPrice":2.49,"unitsPerPack":12,"quantityPacks":3}',
    ],
    ["override", '{"action":"override-quantity","unitsPerPack":12,"quantityPacks":3}'],
    ["skip", '{"action":"skip"}'],
  ])("%s sends its own fields only, in order", (mode, json) => {
    expect(body(mode)).toBe(json);
  });

  test.each<[ResolveMode, Partial<ResolveChoice>, string]>([
    ["product", { productId: "" }, "Select a product."],
    ["offer", { offerId: "" }, "Select a catalogue item."],
    ["create", { offerId: "" }, "Select a catalogue item."],
  ])("%s without its choice is refused", (mode, fields, message) => {
    expect(body(mode, fields)).toBe(message);
  });

  test.each<[string, Partial<ResolveChoice>, string]>([
    [
      "numbers without a value are left out",
      { sellPriceText: " ", unitsPerPackText: "abc", quantityPacksText: "1,5" },
      '{"action":"create-product"}',
    ],
    [
      "zero, negatives and spaced numbers are sent as they are",
      { sellPriceText: "0", unitsPerPackText: " 12 ", quantityPacksText: "-1" },
      '{"action":"create-product","sellPrice":0,"unitsPerPack":12,"quantityPacks":-1}',
    ],
  ])("%s", (_, fields, json) => {
    expect(body("create-line", fields)).toBe(json);
  });
});
