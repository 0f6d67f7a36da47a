import type { ApiClient } from "@/lib/api/client";
import { buildQuery } from "@/lib/api/query";
import type { ImportBatch, LineResolution, SupplierOffer } from "@/features/invoice-imports/types";

// Identifiers go into paths as the server gave them. An empty answer gives undefined.
export class InvoiceImportsApi {
  readonly #client: ApiClient;

  constructor(client: ApiClient) {
    this.#client = client;
  }

  listBatches(): Promise<ImportBatch[] | undefined> {
    return this.#client.get("/api/invoice-imports");
  }

  getBatch(batchId: string): Promise<ImportBatch | undefined> {
    return this.#client.get(`/api/invoice-imports/${batchId}`);
  }

  uploadInvoice(file: File): Promise<ImportBatch> {
    const form = new FormData();
    form.append("file", file, file.name);
    return this.#client.uploadFile("/api/invoice-imports", form);
  }

  searchOffers(batchId: string, search?: string): Promise<SupplierOffer[]> {
    return this.#client.get(
      `/api/invoice-imports/${batchId}/offers${buildQuery([["search", search]])}`,
    );
  }

  resolveLine(
    batchId: string,
    lineId: string,
    resolution: LineResolution,
  ): Promise<ImportBatch | undefined> {
    return this.#client.post(`/api/invoice-imports/${batchId}/lines/${lineId}/resolve`, resolution);
  }

  commit(batchId: string): Promise<ImportBatch | undefined> {
    return this.#client.post(`/api/invoice-imports/${batchId}/commit`);
  }

  cancel(batchId: string): Promise<ImportBatch | undefined> {
    return this.#client.post(`/api/invoice-imports/${batchId}/cancel`);
  }
}
