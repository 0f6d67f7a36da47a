// Invoice import batches: upload, simulated extraction, resolutions, commit and cancel.
// Extraction and applying advance when the batch is read, so a client that polls sees them progress.
import { HttpError } from './http.mjs';
import { invoiceLineTemplates, SUPPLIER } from './seed.mjs';

const READS_TO_FINISH_EXTRACTION = 3; // read 1 shows "Extracting", read 3 the result
const MAX_SEEDED_LINES = 10_000;
const WILL_CREATE = new Set(['AutoCreate', 'ManualCreate', 'ManualCreateFromLine']);
const READY = new Set(['Matched', 'Resolved']);

const roundMoney = (value) => Math.round(value * 100) / 100;

export function publicBatch({ internal: _internal, ...batch }, { withLines = true } = {}) {
  const lines = batch.lines.map(({ internal: _lineInternal, ...line }) => line);
  const counted = {
    ...batch,
    matchedCount: lines.filter((l) => READY.has(l.matchStatus)).length,
    exceptionCount: lines.filter((l) => l.matchStatus === 'Exception').length,
  };
  if (withLines) return { ...counted, lines };
  delete counted.lines;
  return counted;
}

function checkOptionalNumbers(body) {
  for (const key of ['unitsPerPack', 'quantityPacks', 'sellPrice']) {
    const value = body[key];
    if (value === undefined || value === null) continue;
    const allowsZero = key === 'sellPrice';
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0 || (!allowsZero && value === 0)) {
      throw new HttpError(400, `${key} must be a positive number.`);
    }
  }
}

export function createImports({ store, products, now = () => new Date() }) {
  let invoiceSequence = 0;

  function findBatch(id) {
    const batch = store.batches.find((b) => b.id === id);
    if (!batch) throw new HttpError(404, 'Invoice import not found.');
    return batch;
  }

  function findOffer(id) {
    const offer = store.offers.find((o) => o.id === id);
    if (!offer) throw new HttpError(404, 'Catalogue item not found.');
    return offer;
  }

  function newBatch(fileName, internal) {
    const batch = {
      id: crypto.randomUUID(),
      status: 'Uploaded',
      supplierName: null,
      extractedSupplierName: null,
      supplierSlug: null,
      sourceFileName: fileName,
      extractedInvoiceNumber: null,
      extractedInvoiceDate: null,
      extractedGrossTotal: null,
      matchedCount: 0,
      exceptionCount: 0,
      overallConfidence: null,
      supplierMatchConfidence: null,
      createdAt: now().toISOString(),
      extractionError: null,
      lines: [],
      internal: { reads: 0, ...internal },
    };
    store.batches.unshift(batch);
    return batch;
  }

  function upload(parts) {
    const file = parts.find((p) => p.name === 'file' && p.fileName !== null);
    if (!file) throw new HttpError(400, 'A PDF file is required.');
    return newBatch(file.fileName, {
      isPdf: file.data.subarray(0, 5).toString('latin1') === '%PDF-',
      // A file whose name says "clean" extracts without exception lines, for auto-commit.
      clean: /clean/i.test(file.fileName),
    });
  }

  function finishExtraction(batch, lineCount) {
    if (!batch.internal.isPdf) {
      batch.status = 'ExtractionFailed';
      batch.extractionError = 'The file is not a readable PDF document.';
      return;
    }
    invoiceSequence += 1;
    const today = now();
    const templates = invoiceLineTemplates().filter((template) => template.clean || !batch.internal.clean);
    batch.lines = Array.from({ length: lineCount ?? templates.length }, (_, index) => templates[index % templates.length])
      .map(({ clean: _clean, ...template }, index) => ({
        id: crypto.randomUUID(),
        lineNumber: index + 1,
        matchType: null,
        exceptionReason: null,
        packSizeUnits: null,
        resolvedUnitsPerPack: null,
        resolvedQuantityPacks: null,
        suggestedSupplierOfferId: null,
        suggestedConfidence: null,
        resolvedProductId: null,
        resultProductId: null,
        ...template,
        suggestedName: template.suggestedSupplierOfferId ? findOffer(template.suggestedSupplierOfferId).name : null,
        internal: { newProduct: template.matchType === 'AutoCreate' ? { name: template.description, price: template.rrp } : null },
      }));
    Object.assign(batch, {
      status: 'Reviewing',
      supplierName: SUPPLIER.name,
      extractedSupplierName: SUPPLIER.name.toUpperCase(),
      supplierSlug: SUPPLIER.slug,
      extractedInvoiceNumber: `HF/${today.getUTCFullYear()}/${String(invoiceSequence).padStart(4, '0')}`,
      extractedInvoiceDate: today.toISOString().slice(0, 10),
      extractedGrossTotal: roundMoney(batch.lines.reduce((sum, l) => sum + (l.unitPrice ?? 0) * (l.quantity ?? 0), 0) * 1.2),
      overallConfidence: batch.internal.clean ? 0.96 : 0.81,
      supplierMatchConfidence: 0.95,
    });
  }

  function finishApplying(batch) {
    for (const line of batch.lines) {
      const planned = line.internal.newProduct;
      if (READY.has(line.matchStatus) && WILL_CREATE.has(line.matchType) && planned) {
        line.resultProductId = products.createProduct(planned.name, planned.price).id;
      }
    }
    batch.status = 'Applied';
  }

  // One read of a batch moves its background work one step on.
  function advance(batch) {
    if (batch.status === 'Uploaded' || batch.status === 'Extracting') {
      batch.internal.reads += 1;
      batch.status = 'Extracting';
      if (batch.internal.reads >= READS_TO_FINISH_EXTRACTION) finishExtraction(batch);
    } else if (batch.status === 'Applying') {
      finishApplying(batch);
    }
    return batch;
  }

  // A batch already under review with `lineCount` lines, the invoice's lines over and over: for
  // measuring the page on long invoices without uploading and polling first.
  function seedBatch(lineCount) {
    if (!Number.isInteger(lineCount) || lineCount < 1 || lineCount > MAX_SEEDED_LINES) {
      throw new HttpError(400, `lines must be a whole number from 1 to ${MAX_SEEDED_LINES}.`);
    }
    const batch = newBatch(`seeded-${lineCount}-lines.pdf`, { isPdf: true, clean: false });
    finishExtraction(batch, lineCount);
    return publicBatch(batch, { withLines: false });
  }

  const listBatches = () => store.batches.map((b) => publicBatch(advance(b), { withLines: false }));
  const getBatch = (id) => publicBatch(advance(findBatch(id)));

  function searchOffers(batchId, search) {
    findBatch(batchId);
    const text = (search ?? '').trim().toLowerCase();
    return store.offers
      .filter((o) => !text || [o.supplierProductCode, o.name, o.barcode].some((v) => v?.toLowerCase().includes(text)))
      .map(({ id, supplierProductCode, name, unitsPerCase, rrp }) => ({ id, supplierProductCode, name, unitsPerCase, rrp }));
  }

  function applyResolution(line, body) {
    const resolved = (matchType, productId, newProduct = null) => {
      Object.assign(line, { matchStatus: 'Resolved', matchType, exceptionReason: null, resolvedProductId: productId });
      line.internal.newProduct = newProduct;
    };
    const requireOffer = () => {
      if (typeof body.supplierOfferId !== 'string') throw new HttpError(400, 'A catalogue item is required.');
      return findOffer(body.supplierOfferId);
    };
    const requireSellPrice = () => {
      if (typeof body.sellPrice !== 'number') throw new HttpError(400, 'A sell price is required.');
      return body.sellPrice;
    };
    switch (body.action) {
      case 'match-product': {
        if (typeof body.productId !== 'string') throw new HttpError(400, 'A product is required.');
        resolved('ManualMatch', products.findProduct(body.productId).id);
        break;
      }
      case 'match-offer': {
        const offer = requireOffer();
        if (!offer.productId) {
          throw new HttpError(409, 'This catalogue item has no product yet; create a product from it instead.');
        }
        resolved('ManualMatch', offer.productId);
        break;
      }
      case 'create-from-offer': {
        const offer = requireOffer();
        resolved('ManualCreate', null, { name: offer.name ?? line.description ?? 'Invoice item', price: requireSellPrice() });
        break;
      }
      case 'create-product':
        resolved('ManualCreateFromLine', null, { name: line.description?.trim() || 'Invoice item', price: requireSellPrice() });
        break;
      case 'override-quantity':
        if (!READY.has(line.matchStatus)) throw new HttpError(409, 'Resolve the line before overriding its quantities.');
        break;
      case 'skip':
        Object.assign(line, { matchStatus: 'Skipped', matchType: null, resolvedProductId: null });
        line.internal.newProduct = null;
        return;
      default:
        throw new HttpError(400, 'Unknown resolution action.');
    }
    if (typeof body.unitsPerPack === 'number') line.resolvedUnitsPerPack = body.unitsPerPack;
    if (typeof body.quantityPacks === 'number') line.resolvedQuantityPacks = body.quantityPacks;
  }

  function resolveLine(batchId, lineId, body) {
    const batch = findBatch(batchId);
    if (batch.status !== 'Reviewing') throw new HttpError(409, 'Only a batch under review can be changed.');
    const line = batch.lines.find((l) => l.id === lineId);
    if (!line) throw new HttpError(404, 'Invoice line not found.');
    checkOptionalNumbers(body);
    applyResolution(line, body);
    return publicBatch(batch);
  }

  function commit(batchId) {
    const batch = findBatch(batchId);
    if (batch.status !== 'Reviewing') throw new HttpError(409, 'Only a batch under review can be committed.');
    if (batch.lines.some((l) => l.matchStatus === 'Exception')) {
      throw new HttpError(409, 'Resolve every exception line before committing.');
    }
    batch.status = 'Applying';
    return publicBatch(batch);
  }

  function cancel(batchId) {
    const batch = findBatch(batchId);
    if (batch.status === 'Applying' || batch.status === 'Applied') {
      throw new HttpError(409, 'A committed batch cannot be cancelled.');
    }
    batch.status = 'Cancelled';
    return publicBatch(batch);
  }

  function checkBarcodeSource(batchId, lineId) {
    if (batchId === undefined) return;
    const batch = findBatch(batchId);
    if (lineId !== undefined && !batch.lines.some((l) => l.id === lineId)) {
      throw new HttpError(404, 'Invoice line not found.');
    }
  }

  return { upload, seedBatch, listBatches, getBatch, searchOffers, resolveLine, commit, cancel, checkBarcodeSource };
}
