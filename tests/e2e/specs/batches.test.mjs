import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { focusAfter, headingFocused, press, tabTo, tabUntil } from '../lib/focus.mjs';
import { startHost, waitFor } from '../lib/host.mjs';
import { bodyText, pointAtStockServer, signIn, waitForText } from '../lib/page.mjs';

describe('the batches screen', () => {
  test('uploads a chosen PDF into a new batch, opens its review and lists it', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const fileName = 'harbour-foods-e2e.pdf';
      const pdfPath = join(profile.root, fileName);
      const pdf = Buffer.from('%PDF-1.4\n% a small invoice for the end-to-end test\n%%EOF\n');
      writeFileSync(pdfPath, pdf);

      const host = await startHost(profile);
      try {
        const { browser } = host;
        await pointAtStockServer(browser, server.origin);
        await signIn(browser, server.email, server.password);
        await waitForText(browser, 'No invoice batches yet.');

        // What the file chooser hands to the hidden input when the user picks the file.
        await (await browser.$('input[type="file"]')).addValue(pdfPath);

        const [upload] = await waitFor(async () => {
          const seen = await server.requests('POST', '/api/invoice-imports');
          return seen.length > 0 && seen;
        }, 'the upload');
        assert.deepEqual(upload.body, { files: [{ name: 'file', fileName, size: pdf.length }] });
        await waitForText(browser, 'Invoice uploaded.');
        // The review screen reads the new batch.
        await waitFor(async () => {
          const reads = await server.requests('GET', '');
          return reads.some((r) => /^\/api\/invoice-imports\/[^/]+$/.test(r.path));
        }, 'the review screen to read the new batch');
        await waitForText(browser, fileName);

        await (await browser.$('button=Batches')).click();
        await waitFor(async () => {
          const text = await bodyText(browser);
          return text.includes('Invoice batches') && text.includes(fileName);
        }, 'the new batch in the list');

        // The keyboard alone reaches the row, with its focus ring, and opens the batch.
        const focusedRow = () =>
          browser.execute(() => {
            const row = document.activeElement?.closest('tbody tr');
            return (
              row && {
                text: row.innerText,
                ringShown: row.matches(':focus-visible') && getComputedStyle(row).outlineStyle === 'solid',
              }
            );
          });
        let row = null;
        for (let press = 0; press < 20 && !(row = await focusedRow()); press++) await browser.keys('Tab');
        assert.ok(row, 'Tab never reached the row');
        assert.ok(row.text.includes(fileName));
        assert.ok(row.ringShown, 'the focused row shows no focus ring');
        await browser.keys('Enter');
        await waitFor(() => browser.$('button[title="Back to batches"]').isExisting(), 'the review screen of the batch');
        await waitForText(browser, fileName);
      } finally {
        await host.stop();
      }
    }));

  test('a screen change puts the focus on the new heading, and committing keeps it; never on the body', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      // A clean invoice has no lines to review, so it can be committed at once.
      const fileName = 'harbour-foods-clean-e2e.pdf';
      const pdfPath = join(profile.root, fileName);
      writeFileSync(pdfPath, '%PDF-1.4\n% a clean invoice for the end-to-end test\n%%EOF\n');
      const supplier = 'Harbour Foods Ltd';

      const host = await startHost(profile);
      try {
        const { browser } = host;
        await pointAtStockServer(browser, server.origin);
        await signIn(browser, server.email, server.password);
        await headingFocused(browser, 'Invoice batches');

        // Through the sidebar to the settings screen and back; every stop shows the theme's ring.
        await tabTo(browser, 'Settings', { backwards: true });
        await press(browser, 'Enter', 'Enter on "Settings"');
        await headingFocused(browser, 'Settings');
        await tabTo(browser, 'Save settings');
        await tabTo(browser, 'Batches', { backwards: true });
        await press(browser, 'Enter', 'Enter on "Batches"');
        await headingFocused(browser, 'Invoice batches');

        // Upload → review: the review screen's heading once the batch is in.
        await (await browser.$('input[type="file"]')).addValue(pdfPath);
        await waitForText(browser, 'Invoice uploaded.');
        await headingFocused(browser, supplier);

        await tabTo(browser, 'Approve all & commit');
        await waitFor(
          () =>
            browser.execute(
              () => document.activeElement?.disabled === false && !document.activeElement.hasAttribute('aria-disabled'),
            ),
          '"Approve all & commit" to be enabled',
        );
        await press(browser, 'Enter', 'Enter on "Approve all & commit"');
        // Applying, then Applied: "Cancel" disabled with no request running (no spinner on the
        // focused button); the focus stays on the button, which stays disabled.
        await waitFor(
          () =>
            browser.execute(
              () =>
                [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Cancel')?.disabled &&
                !document.activeElement.querySelector('.animate-spin'),
            ),
          'the batch to be applied',
        );
        const committed = await focusAfter(browser, '"Approve all & commit"');
        assert.deepEqual([committed.name, committed.busy], ['Approve all & commit', true]);

        await tabTo(browser, 'Back to batches', { backwards: true });
        await press(browser, 'Enter', 'Enter on "Back to batches"');
        await headingFocused(browser, 'Invoice batches');

        await tabUntil(browser, (focus) => focus.tag === 'tr', 'a batch row');
        await press(browser, 'Enter', 'Enter on a batch row');
        await headingFocused(browser, supplier);

        await tabTo(browser, 'Sign out', { backwards: true });
        await press(browser, 'Enter', 'Enter on "Sign out"');
        await headingFocused(browser, 'Brindlewharf Invoice Import');
      } finally {
        await host.stop();
      }
    }));
});
