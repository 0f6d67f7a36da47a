import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { startHost, waitFor } from '../lib/host.mjs';
import { pointAtStockServer, signIn, waitForText } from '../lib/page.mjs';

const pdf = '%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n';

async function fieldByLabel(browser, label) {
  return browser.$(`//input[@id=//label[normalize-space()="${label}"]/@for]`);
}

// The page files an invoice under the local year and month of its date; the development server
// dates it today (UTC).
function expectedMonthFolder(processed) {
  const invoiceDate = new Date(new Date().toISOString().slice(0, 10));
  const month = String(invoiceDate.getMonth() + 1).padStart(2, '0');
  return join(processed, String(invoiceDate.getFullYear()), month);
}

test('a PDF dropped into the inbox is uploaded and moved into its month folder', { timeout: 90_000 }, () =>
  withDevServerAndProfile(async ({ server, profile }) => {
    const home = profile.env.HOME;
    const inbox = join(home, 'Invoices', 'Inbox');
    const processed = join(home, 'Invoices', 'Processed');
    const failed = join(home, 'Invoices', 'Failed');
    mkdirSync(inbox, { recursive: true });
    const host = await startHost(profile);
    try {
      const { browser } = host;
      await pointAtStockServer(browser, server.origin);
      await signIn(browser, server.email, server.password);
      await waitForText(browser, 'Sign out');

      await (await browser.$('button=Settings')).click();
      await waitForText(browser, 'Folder watch and ingestion controls.');
      for (const [label, folder] of [
        ['Inbox folder', inbox],
        ['Processed folder', processed],
        ['Failed folder', failed],
      ]) {
        await (await fieldByLabel(browser, label)).setValue(folder);
      }
      await (await fieldByLabel(browser, 'Poll interval (seconds)')).setValue('3');
      await (await browser.$('//label[normalize-space()="Enabled"]/input')).click();
      await (await browser.$('button=Save settings')).click();
      await waitForText(browser, 'Settings saved.');
      await waitForText(browser, 'Watch: on');

      writeFileSync(join(inbox, 'Scan 01.pdf'), pdf);

      const monthFolder = expectedMonthFolder(processed);
      const [name] = await waitFor(
        () => existsSync(monthFolder) && readdirSync(monthFolder).length > 0 && readdirSync(monthFolder),
        'the invoice in its month folder',
      );
      assert.match(name, /^harbour-foods-HF-\d{4}-\d{4}\.pdf$/);
      assert.equal(readFileSync(join(monthFolder, name), 'utf8'), pdf);
      assert.deepEqual(readdirSync(inbox), []);
      assert.equal(existsSync(failed), false);

      const uploads = await server.requests('POST', '/api/invoice-imports');
      assert.equal(uploads.length, 1);
      assert.equal(uploads[0].auth, 'valid');
      // The pass writes its ledger back at its end.
      const ledger = await waitFor(async () => {
        const stored = await browser.execute(() => JSON.parse(localStorage.getItem('invoice_import_folder_watch_processed')));
        return Object.keys(stored ?? {}).length > 0 && stored;
      }, 'the ledger entry');
      const keys = Object.keys(ledger).map((key) => key.replace(/:[0-9a-f]{64}$/, ':<digest>'));
      assert.deepEqual(keys, ['Scan 01.pdf:<digest>']);
    } finally {
      await host.stop();
    }
  }));
