// Starting data: one demo user, a product range, one supplier's catalogue and the lines
// that every uploaded invoice is "extracted" into.
export const DEMO_EMAIL = 'demo@brindlewharf.test';

export const demoUser = () => ({
  id: 'user-demo',
  email: DEMO_EMAIL,
  firstName: 'Zoë',
  lastName: 'Marlowe',
  role: 'Manager',
  locationId: 'loc-quayside',
  locationName: 'Quayside Store',
  accountId: 'acct-brindlewharf',
  accountName: 'Brindlewharf Trading',
});

export const seedProducts = () => [
  { id: 'prod-oats', name: 'Rolled Oats 1kg', displayPrice: 2.35, barcodes: ['5012345000011'] },
  { id: 'prod-honey', name: 'Clear Honey 340g', displayPrice: 3.2, barcodes: ['5012345000028'] },
  { id: 'prod-tea', name: 'Breakfast Tea 80 bags', displayPrice: 2.75, barcodes: ['5012345000035'] },
  { id: 'prod-coffee', name: 'Ground Coffee 227g', displayPrice: 4.5, barcodes: ['5012345000042'] },
  { id: 'prod-jam', name: 'Strawberry Jam 454g', displayPrice: 2.1, barcodes: [] },
  { id: 'prod-pasta', name: 'Penne Pasta 500g', displayPrice: 1.15, barcodes: ['5012345000059'] },
  { id: 'prod-rice', name: 'Basmati Rice 1kg', displayPrice: 2.95, barcodes: [] },
  { id: 'prod-beans', name: 'Baked Beans 415g', displayPrice: 0.95, barcodes: ['5012345000066'] },
  { id: 'prod-soup', name: 'Tomato Soup 400g', displayPrice: 1.3, barcodes: [] },
  { id: 'prod-crisps', name: 'Sea Salt Crisps 150g', displayPrice: 1.85, barcodes: ['5012345000073'] },
  { id: 'prod-biscuits', name: 'Digestive Biscuits 400g', displayPrice: 1.4, barcodes: [] },
  { id: 'prod-water', name: 'Sparkling Water 1.5l', displayPrice: 0.8, barcodes: ['5012345000080'] },
];

export const SUPPLIER = { name: 'Harbour Foods Ltd', slug: 'harbour-foods' };

export const seedOffers = () => [
  { id: 'offer-hf-101', supplierProductCode: 'HF-101', name: 'Rolled Oats 1kg', unitsPerCase: 10, rrp: 2.35, barcode: '5012345000011', productId: 'prod-oats' },
  { id: 'offer-hf-102', supplierProductCode: 'HF-102', name: 'Granola Honey Crunch 500g', unitsPerCase: 8, rrp: 3.6, barcode: '5012345000097', productId: null },
  { id: 'offer-hf-103', supplierProductCode: 'HF-103', name: 'Clear Honey 340g', unitsPerCase: 6, rrp: 3.2, barcode: '5012345000028', productId: 'prod-honey' },
  { id: 'offer-hf-104', supplierProductCode: 'HF-104', name: 'Breakfast Tea 80 bags', unitsPerCase: 12, rrp: 2.75, barcode: '5012345000035', productId: 'prod-tea' },
  { id: 'offer-hf-105', supplierProductCode: 'HF-105', name: 'Ground Coffee Medium Roast 227g', unitsPerCase: 6, rrp: 4.5, barcode: '5012345000042', productId: 'prod-coffee' },
  { id: 'offer-hf-106', supplierProductCode: 'HF-106', name: 'Oat Milk 1l', unitsPerCase: 6, rrp: 1.9, barcode: '5012345000103', productId: null },
  { id: 'offer-hf-107', supplierProductCode: 'HF-107', name: null, unitsPerCase: 24, rrp: null, barcode: null, productId: null },
  { id: 'offer-hf-108', supplierProductCode: 'HF-108', name: 'Penne Pasta 500g', unitsPerCase: 20, rrp: 1.15, barcode: '5012345000059', productId: 'prod-pasta' },
];

// Each entry is one invoice line as extraction leaves it; `clean` lines also appear on clean invoices.
export const invoiceLineTemplates = () => [
  { clean: true, matchStatus: 'Matched', matchType: 'Exact', exceptionReason: null, description: 'Rolled Oats 1kg', supplierItemCode: 'HF-101', packSizeUnits: 10, quantity: 2, unitPrice: 1.2, rrp: 2.35, resolvedProductId: 'prod-oats' },
  { clean: true, matchStatus: 'Matched', matchType: 'AutoCreate', exceptionReason: null, description: 'Granola Honey Crunch 500g', supplierItemCode: 'HF-102', packSizeUnits: 8, quantity: 1, unitPrice: 1.95, rrp: 3.6 },
  { clean: true, matchStatus: 'Resolved', matchType: 'ManualMatch', exceptionReason: null, description: 'Breakfast Tea 80s', supplierItemCode: 'HF-104', packSizeUnits: 12, quantity: 3, unitPrice: 1.4, rrp: 2.75, resolvedProductId: 'prod-tea', resolvedUnitsPerPack: 12, resolvedQuantityPacks: 4 },
  { clean: false, matchStatus: 'Exception', matchType: null, exceptionReason: 'FuzzySuggestion', description: 'Grnd Coffee Med 227', supplierItemCode: 'HF-105X', packSizeUnits: 6, quantity: 2, unitPrice: 2.6, rrp: 4.5, suggestedSupplierOfferId: 'offer-hf-105', suggestedConfidence: 0.72 },
  { clean: false, matchStatus: 'Exception', matchType: null, exceptionReason: 'CodeNameMismatch', description: 'Honey Clear 340g jar', supplierItemCode: 'HF-106', packSizeUnits: 6, quantity: 1, unitPrice: 1.8, rrp: 3.2, suggestedSupplierOfferId: 'offer-hf-103', suggestedConfidence: 0.64 },
  { clean: false, matchStatus: 'Exception', matchType: null, exceptionReason: 'UnknownProduct', description: 'Oat Milk Barista 1l', supplierItemCode: null, packSizeUnits: null, quantity: 6, unitPrice: 1.05, rrp: null },
  { clean: false, matchStatus: 'Exception', matchType: null, exceptionReason: 'CodeNameMismatch', description: 'Penne 500g', supplierItemCode: 'HF-199', packSizeUnits: 20, quantity: 1, unitPrice: 0.55, rrp: 1.15 },
  { clean: true, matchStatus: 'Skipped', matchType: null, exceptionReason: 'NonStockItem', description: 'Delivery charge', supplierItemCode: null, packSizeUnits: null, quantity: 1, unitPrice: 7.5, rrp: null },
];
