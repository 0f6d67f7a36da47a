/** A product of the stock server. */
export interface Product {
  id: string;
  name: string;
  displayPrice: number | null;
}

/** The answer of a product search. */
export interface ProductList {
  items: Product[];
}

/** Ties a scanned barcode to a product, with the batch line it was scanned for. */
export interface BarcodeAssociation {
  rawBarcode: string;
  batchId: string;
  lineId: string;
}
