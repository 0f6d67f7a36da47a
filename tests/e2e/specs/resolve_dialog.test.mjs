import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { waitFor } from '../lib/host.mjs';
import { batchLines, focusedLine, openSeededBatch } from '../lib/review.mjs';

// Where the focus is: inside the dialog or not, and the focused element's name.
function focusState(browser) {
  return browser.execute(() => {
    const active = document.activeElement;
    return {
      inDialog: Boolean(active?.closest('[role="dialog"]')),
      dialogOpen: document.querySelector('[role="dialog"]') !== null,
      name:
        !active || active === document.body
          ? 'the page body'
          : active.getAttribute('role') === 'dialog'
            ? 'the dialog'
            : (active.getAttribute('placeholder') ?? active.textContent.trim()).slice(0, 40),
    };
  });
}

// Puts the focus on a button of the row of that line, as Tab would.
async function focusRowButton(browser, lineNumber, name) {
  const found = await browser.execute(
    (line, label) => {
      const row = [...document.querySelectorAll('[role="tabpanel"]:not([hidden]) [role="button"]')].find((r) =>
        r.textContent.startsWith(`Line ${line}`),
      );
      const button = [...(row?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === label);
      button?.focus();
      return document.activeElement === button;
    },
    lineNumber,
    name,
  );
  assert.ok(found, `"${name}" of line ${lineNumber}`);
}

// Presses Tab until the control of that name has the focus.
async function tabTo(browser, name) {
  for (let presses = 0; presses < 40; presses += 1) {
    if ((await focusState(browser)).name === name) return;
    await browser.keys('Tab');
  }
  assert.fail(`Tab never reached "${name}"`);
}

const dialogGone = async (browser) => !(await focusState(browser)).dialogOpen;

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
          for (let press = 1; press <= 30; press += 1) {
            await browser.keys(keys);
            const focus = await focusState(browser);
            assert.ok(focus.inDialog, `${keys.join('+')} number ${press} took the focus to ${focus.name}`);
            reached.add(focus.name);
          }
        }
        // Round and round: both ends were passed.
        assert.ok(reached.has('Match product') && reached.has('Save resolution'), [...reached].join(', '));

        await tabTo(browser, 'Close');
        await browser.keys('Enter');
        await waitFor(() => dialogGone(browser), 'the dialog to close');
        assert.equal((await focusState(browser)).name, 'Resolve');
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
        assert.equal((await focusState(browser)).name.startsWith(`Line ${next.lineNumber}`), true);
      } finally {
        await host.stop();
      }
    }));
});
