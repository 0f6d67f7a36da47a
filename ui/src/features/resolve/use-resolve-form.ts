import { useState } from "react";
import { invoiceImportsApi, productsApi } from "@/app/services";
import type { ImportLine, SupplierOffer } from "@/features/invoice-imports/types";
import type { Product } from "@/features/products/types";
import type { ResolveChoice } from "@/features/resolve/build-resolution";
import type { ResolveMode } from "@/features/resolve/resolve-mode";

const PRODUCT_PAGE_SIZE = 10;

/** A number as the web platform writes it (12, 1.5), or the empty text when there is none. */
function numberText(value: number | null | undefined): string {
  return value === null || value === undefined ? "" : String(value);
}

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}

/**
 * The resolve dialog's entries, started from the line as it stood when the dialog opened. Modes
 * share what they have in common and switching modes clears nothing. Answers that arrive after
 * the dialog has closed are dropped by React itself.
 */
export function useResolveForm(batchId: string, line: ImportLine) {
  const [mode, setMode] = useState<ResolveMode>("product");
  const [productSearch, setProductSearch] = useState(line.description ?? "");
  const [products, setProducts] = useState<Product[]>([]);
  const [productId, setProductId] = useState("");
  const [offerSearch, setOfferSearch] = useState(line.supplierItemCode ?? line.description ?? "");
  const [offers, setOffers] = useState<SupplierOffer[]>([]);
  const [offerId, setOfferId] = useState(line.suggestedSupplierOfferId ?? "");
  const [offerLabel, setOfferLabel] = useState(line.suggestedName ?? "");
  const [sellPriceText, setSellPriceText] = useState(numberText(line.rrp));
  const [unitsPerPackText, setUnitsPerPackText] = useState(
    numberText(line.resolvedUnitsPerPack ?? line.packSizeUnits),
  );
  const [quantityPacksText, setQuantityPacksText] = useState(
    numberText(line.resolvedQuantityPacks ?? line.quantity),
  );
  const [error, setError] = useState("");
  const [searchingProducts, setSearchingProducts] = useState(false);
  const [searchingOffers, setSearchingOffers] = useState(false);

  async function searchProducts() {
    setSearchingProducts(true);
    setError("");
    try {
      setProducts((await productsApi.list(productSearch, PRODUCT_PAGE_SIZE)).items);
    } catch (failure) {
      setError(failureText(failure, "Failed to search products."));
    } finally {
      setSearchingProducts(false);
    }
  }

  async function searchOffers() {
    setSearchingOffers(true);
    setError("");
    try {
      setOffers(await invoiceImportsApi.searchOffers(batchId, offerSearch));
    } catch (failure) {
      setError(failureText(failure, "Failed to search catalogue items."));
    } finally {
      setSearchingOffers(false);
    }
  }

  function selectOffer(offer: SupplierOffer) {
    setOfferId(offer.id);
    setOfferLabel(`${offer.supplierProductCode} - ${offer.name ?? "Catalogue item"}`);
    setUnitsPerPackText(String(offer.unitsPerCase));
    const { rrp } = offer;
    if (rrp !== null && rrp !== undefined) {
      // A price the user typed stays.
      setSellPriceText((current) => (current.trim() === "" ? String(rrp) : current));
    }
  }

  const choice: ResolveChoice = {
    mode,
    productId,
    offerId,
    sellPriceText,
    unitsPerPackText,
    quantityPacksText,
  };

  return {
    choice,
    setMode,
    productSearch,
    setProductSearch,
    products,
    searchingProducts,
    searchProducts,
    selectProduct: (product: Product) => setProductId(product.id),
    offerSearch,
    setOfferSearch,
    offers,
    offerLabel,
    searchingOffers,
    searchOffers,
    selectOffer,
    setSellPriceText,
    setUnitsPerPackText,
    setQuantityPacksText,
    error,
    setError,
  };
}
