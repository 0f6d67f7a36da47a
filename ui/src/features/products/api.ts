import type { ApiClient } from "@/lib/api/client";
import { buildQuery } from "@/lib/api/query";
import type { BarcodeAssociation, Product, ProductList } from "@/features/products/types";

export class ProductsApi {
  readonly #client: ApiClient;

  constructor(client: ApiClient) {
    this.#client = client;
  }

  list(search?: string, pageSize?: number): Promise<ProductList> {
    return this.#client.get(
      `/api/products${buildQuery([
        ["search", search],
        ["pageSize", pageSize],
      ])}`,
    );
  }

  /** The product carrying the barcode, or undefined when the server answers empty (no such product). */
  async lookupByBarcode(barcode: string): Promise<Product | undefined> {
    const product = await this.#client.get<Product | null | undefined>(
      `/api/products/by-barcode/${encodeURIComponent(barcode)}`,
    );
    return product ?? undefined;
  }

  async associateBarcode(productId: string, association: BarcodeAssociation): Promise<void> {
    await this.#client.post(`/api/products/${productId}/barcode`, association);
  }
}
