import type { LineResolution } from "@/features/invoice-imports/types";
import { optionalNumber } from "@/features/resolve/optional-number";
import type { ResolveMode } from "@/features/resolve/resolve-mode";

/** What the dialog holds when the user saves. */
export interface ResolveChoice {
  mode: ResolveMode;
  productId: string;
  offerId: string;
  sellPriceText: string;
  unitsPerPackText: string;
  quantityPacksText: string;
}

export type ResolutionOutcome =
  | { resolution: LineResolution }
  | { validationError: "Select a product." | "Select a catalogue item." };

/** The body of the chosen mode; numbers without a value stay out of it. */
export function buildResolution(choice: ResolveChoice): ResolutionOutcome {
  const unitsPerPack = optionalNumber(choice.unitsPerPackText);
  const quantityPacks = optionalNumber(choice.quantityPacksText);
  const sellPrice = optionalNumber(choice.sellPriceText);
  const supplierOfferId = choice.offerId;

  switch (choice.mode) {
    case "product":
      if (choice.productId === "") return { validationError: "Select a product." };
      return {
        resolution: {
          action: "match-product",
          productId: choice.productId,
          unitsPerPack,
          quantityPacks,
        },
      };
    case "offer":
      if (supplierOfferId === "") return { validationError: "Select a catalogue item." };
      return {
        resolution: { action: "match-offer", supplierOfferId, unitsPerPack, quantityPacks },
      };
    case "create":
      if (supplierOfferId === "") return { validationError: "Select a catalogue item." };
      return {
        resolution: {
          action: "create-from-offer",
          supplierOfferId,
          sellPrice,
          unitsPerPack,
          quantityPacks,
        },
      };
    case "create-line":
      return { resolution: { action: "create-product", sellPrice, unitsPerPack, quantityPacks } };
    case "override":
      return { resolution: { action: "override-quantity", unitsPerPack, quantityPacks } };
    case "skip":
      return { resolution: { action: "skip" } };
  }
}
