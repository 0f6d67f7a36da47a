import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { waitFor } from '../lib/host.mjs';
import { focusAfter, focusState, headingFocused, press, tabTo } from '../lib/focus.mjs';
import { batchLines, focusedLine, openSeededBatch } from '../lib/review.mjs';

// Puts the focus on the row of that line, then Tab on its button of that name, as a user would.
async function focusRowButton(browser, lineNumber, name) {
  const found = await browser.execute((line) => {
    const row = [...document.querySelectorAll('[role="tabpanel"]:not([hidden]) [role="button"]')].find((r) =>
      r.textContent.startsWith(`Line ${line}`),
    );
    row?.focus();
    return row !== undefined && document.activeElement === row;
  }, lineNumber);
  assert.ok(found, `the row of line ${lineNumber}`);
  await tabTo(browser, name);
}

const dialogGone = async (browser) => !(await focusState(browser)).dialogOpen;

// The result buttons the dialog's shown panel lists.
const resultCount = (browser) =>
  browser.execute(
    () => document.querySelectorAll('[role="dialog"] [role="tabpanel"]:not([hidden]) button[aria-pressed]').length,
  );

// Presses Enter on the focused button while its request is held back by the server, and checks
// that the button keeps the focus, marked busy, until the request has ended.
async function pressWhileHeld(browser, name, ended) {
  await press(browser, 'Enter', `Enter on "${name}"`);
  const running = await focusAfter(browser, `"${name}" while it runs`);
  assert.deepEqual([running.name, running.busy], [name, true]);
  await waitFor(ended, `"${name}" to end`);
  await waitFor(async () => !(await focusState(browser)).busy, `"${name}" to be free again`);
  const after = await focusAfter(browser, `"${name}" once it ended`);
  assert.equal(after.name, name);
}

describe('the resolve dialog from the keyboard', () => {
  test('keeps Tab and Shift+Tab inside while open, and gives the focus back to the review screen', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, batch, exceptions } = await openSeededBatch(server, profile, 8);
      try {
        const [, line, next] = exceptions;
        await focusRowButton(browser, line.lineNumber, 'Resolve');
        await browser.keys('Enter');
        await waitFor(async () => (await focusState(browser)).inDialog, 'the dialog to take the focus');
        const title = await browser.execute(() => document.querySelector('[role="dialog"] h2').textContent);
        assert.equal(title, `Resolve invoice line ${line.lineNumber}`);

        const reached = new Set();
        for (const keys of [['Tab'], ['Shift', 'Tab']]) {
          for (let count = 1; count <= 30; count += 1) {
            await browser.keys(keys);
            const focus = await focusState(browser);
            assert.ok(focus.inDialog, `${keys.join('+')} number ${count} took the focus to ${focus.name}`);
            assert.ok(focus.ringShown, `${focus.name} has the focus without the theme's ring`);
            reached.add(focus.name);
          }
        }
        // Round and round: both ends were passed.
        assert.ok(reached.has('Match product') && reached.has('Save resolution'), [...reached].join(', '));

        await tabTo(browser, 'Close');
        await browser.keys('Enter');
        await waitFor(() => dialogGone(browser), 'the dialog to close');
        const returned = await focusState(browser);
        assert.deepEqual([returned.name, returned.ringShown], ['Resolve', true]);
        assert.equal(await focusedLine(browser), line.lineNumber);

        // The same line again, saved as skipped: the row leaves and the next one takes the focus.
        await browser.keys('Enter');
        await waitFor(async () => (await focusState(browser)).inDialog, 'the dialog to open again');
        await tabTo(browser, 'Skip');
        await browser.keys('Enter');
        await tabTo(browser, 'Save resolution');
        await browser.keys('Enter');
        await waitFor(() => dialogGone(browser), 'the dialog to close after the save');
        const sent = await server.requests('POST', `/api/invoice-imports/${batch.id}/lines/${line.id}/resolve`);
        assert.deepEqual(
          sent.map((request) => request.body),
          [{ action: 'skip' }],
        );
        const stored = await batchLines(server, batch.id);
        assert.deepEqual(
          stored.filter((l) => l.matchStatus === 'Skipped' && l.exceptionReason !== 'NonStockItem').map((l) => l.id),
          [line.id],
        );
        await waitFor(async () => (await focusedLine(browser)) === next.lineNumber, 'the next row to have the focus');
        assert.ok((await focusState(browser)).ringShown, 'the row that took the focus shows no ring');
      } finally {
        await host.stop();
      }
    }));

  test('Enter on "Accept suggestion" hands the focus to the row that takes its place', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, exceptions } = await openSeededBatch(server, profile, 8);
      try {
        const [accepted, next] = exceptions;
        await focusRowButton(browser, accepted.lineNumber, 'Accept suggestion');
        await browser.keys('Enter');
        await waitFor(async () => (await focusedLine(browser)) === next.lineNumber, 'the next row to have the focus');
        assert.ok((await focusState(browser)).ringShown, 'the row that took the focus shows no ring');
        assert.equal((await focusState(browser)).name.startsWith(`Line ${next.lineNumber}`), true);
      } finally {
        await host.stop();
      }
    }));

  test('a search keeps the focus on its button, one Tab before the first result', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, batch, exceptions } = await openSeededBatch(server, profile, 8);
      try {
        await focusRowButton(browser, exceptions[0].lineNumber, 'Resolve');
        await press(browser, 'Enter', 'Enter on "Resolve"');
        await waitFor(async () => (await focusState(browser)).inDialog, 'the dialog to take the focus');

        for (const { tab, field, query, path, first } of [
          { tab: 'Match product', field: 'Search products', query: 'honey', path: '/api/products', first: 'Clear Honey 340g' },
          {
            tab: 'Use catalogue',
            field: 'Search catalogue by code, barcode or name',
            query: 'HF-10',
            path: `/api/invoice-imports/${batch.id}/offers`,
            first: 'HF-101',
          },
        ]) {
          await tabTo(browser, tab);
          await press(browser, 'Enter', `Enter on "${tab}"`);
          await tabTo(browser, field);
          await browser.keys(['Control', 'a']);
          await press(browser, query.split(''), `typing into "${field}"`);
          await press(browser, 'Tab', `Tab from "${field}"`);
          assert.equal((await focusState(browser)).name, 'Search');

          await server.force({ method: 'GET', path, delayMs: 1500 });
          const before = (await server.requests('GET', path)).length;
          await pressWhileHeld(
            browser,
            'Search',
            async () => (await server.requests('GET', path)).length > before && (await resultCount(browser)) > 0,
          );
          const result = await press(browser, 'Tab', 'Tab from "Search"');
          assert.ok(result.name.startsWith(first), `the first result of "${tab}"`);
          assert.ok(result.ringShown, `the first result of "${tab}" shows no ring`);
        }
      } finally {
        await host.stop();
      }
    }));

  test("the review screen's actions leave the focus on the button that started them", () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, batch, exceptions } = await openSeededBatch(server, profile, 8);
      try {
        // Opening the batch from its row was a screen change.
        await headingFocused(browser, batch.supplierName);

        const [line] = exceptions;
        const resolvePath = `/api/invoice-imports/${batch.id}/lines/${line.id}/resolve`;
        await server.force({ method: 'POST', path: resolvePath, status: 409, message: 'Batch changed.', delayMs: 1000 });
        await focusRowButton(browser, line.lineNumber, 'Accept suggestion');
        await pressWhileHeld(browser, 'Accept suggestion', async () =>
          (await browser.execute(() => document.body.innerText)).includes('Batch changed.'),
        );

        const cancelPath = `/api/invoice-imports/${batch.id}/cancel`;
        await server.force({ method: 'POST', path: cancelPath, delayMs: 1000 });
        await tabTo(browser, 'Cancel', { backwards: true });
        await pressWhileHeld(browser, 'Cancel', async () => (await server.requests('POST', cancelPath)).length > 0);
      } finally {
        await host.stop();
      }
    }));
});
