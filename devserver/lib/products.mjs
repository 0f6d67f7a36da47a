// Products: search, barcode look-up and barcode association.
import { HttpError } from './http.mjs';

const DEFAULT_PAGE_SIZE = 20;
const MAX_PAGE_SIZE = 100;

export const publicProduct = ({ id, name, displayPrice }) => ({ id, name, displayPrice });

function positiveInteger(text, fallback) {
  const value = Number.parseInt(text ?? '', 10);
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

export function createProducts({ store }) {
  function findProduct(id) {
    const product = store.products.find((p) => p.id === id);
    if (!product) throw new HttpError(404, 'Product not found.');
    return product;
  }

  function list(query) {
    const search = (query.get('search') ?? '').trim().toLowerCase();
    const pageSize = Math.min(positiveInteger(query.get('pageSize'), DEFAULT_PAGE_SIZE), MAX_PAGE_SIZE);
    const page = positiveInteger(query.get('page'), 1);
    const matches = store.products.filter(
      (p) => !search || p.name.toLowerCase().includes(search) || p.barcodes.includes(search),
    );
    const items = matches.slice((page - 1) * pageSize, page * pageSize).map(publicProduct);
    return { items, page, pageSize, totalCount: matches.length };
  }

  const lookupByBarcode = (barcode) => store.products.find((p) => p.barcodes.includes(barcode)) ?? null;

  function associateBarcode(productId, body) {
    const product = findProduct(productId);
    const barcode = typeof body.rawBarcode === 'string' ? body.rawBarcode.trim() : '';
    if (!barcode) throw new HttpError(400, 'A barcode is required.');
    const owner = lookupByBarcode(barcode);
    if (owner && owner !== product) throw new HttpError(409, `That barcode already belongs to ${owner.name}.`);
    if (!owner) product.barcodes.push(barcode);
  }

  function createProduct(name, displayPrice) {
    const product = { id: `prod-${crypto.randomUUID()}`, name, displayPrice, barcodes: [] };
    store.products.push(product);
    return product;
  }

  return { findProduct, list, lookupByBarcode, associateBarcode, createProduct };
}
