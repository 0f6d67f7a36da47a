import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { waitFor } from '../lib/host.mjs';
import { batchLines, openSeededBatch, scanBarcode } from '../lib/review.mjs';

// The resident memory of a process, in KiB.
function residentKib(pid) {
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

// The development server answers the look-up of a barcode no product carries, and its
// association, with 204 and no body, as stock servers do.
describe('barcode scans on the review screen', () => {
  test('300 unknown barcodes in a row are each associated, and the batches screen still refreshes', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      // A desktop's usual limit: the host then lets at most 128 network calls wait at once.
      const { host, browser, batch } = await openSeededBatch(server, profile, 8, { descriptorLimit: 1024 });
      try {
        const line = (await batchLines(server, batch.id)).find((l) => l.lineNumber === 1);
        const product = line.resolvedProductId;
        assert.ok(product, 'line 1 has a product to take the barcodes');
        await (await browser.$('button*=Ready')).click();
        await waitFor(
          () =>
            browser.execute(() => {
              const rows = document.querySelectorAll('[role="tabpanel"]:not([hidden]) [role="button"]');
              const row = [...rows].find((r) => /^Line 1\D/.test(r.textContent));
              row?.click();
              return Boolean(row);
            }),
          'line 1 under "Ready"',
        );
        await waitFor(
          () => browser.execute(() => document.body.textContent.includes('Line 1 selected')),
          'line 1 to be selected',
        );

        const scans = 300;
        const pid = host.programPid();
        const memory = [`scan 0: ${residentKib(pid)} KiB`];
        const associations = `/api/products/${product}/barcode`;
        for (let scan = 1; scan <= scans; scan += 1) {
          await scanBarcode(browser, `990${String(scan).padStart(9, '0')}`);
          await server.requestsSeen('POST', associations, scan);
          if (scan % 50 === 0) memory.push(`scan ${scan}: ${residentKib(pid)} KiB`);
        }
        console.log(`host resident memory: ${memory.join(', ')}`);

        const associated = await server.requestsSeen('POST', associations, scans);
        assert.deepEqual(
          associated.map((request) => [request.status, request.body.rawBarcode]),
          Array.from({ length: scans }, (_, i) => [204, `990${String(i + 1).padStart(9, '0')}`]),
        );

        await (await browser.$('button[title="Back to batches"]')).click();
        const listed = (await server.requests('GET', '/api/invoice-imports')).length;
        await (await browser.$('button*=Refresh')).click();
        await server.requestsSeen('GET', '/api/invoice-imports', listed + 1);
      } finally {
        await host.stop();
      }
    }));
});
