import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { startHost, waitFor } from '../lib/host.mjs';
import { pointAtStockServer, signIn } from '../lib/page.mjs';

// The lines under "Needs review" in the order the screen lists them: those with a suggestion to
// accept first, then by line number.
async function exceptionLineNumbers(server, batchId) {
  const { accessToken } = await server.login();
  const response = await fetch(`${server.origin}/api/invoice-imports/${batchId}`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  const { lines } = await response.json();
  const suggested = (line) =>
    ['FuzzySuggestion', 'CodeNameMismatch'].includes(line.exceptionReason) && Boolean(line.suggestedSupplierOfferId);
  return lines
    .filter((line) => line.matchStatus === 'Exception')
    .sort((a, b) => Number(suggested(b)) - Number(suggested(a)) || a.lineNumber - b.lineNumber)
    .map((line) => line.lineNumber);
}

// The line numbers of the rows drawn in the "Needs review" panel, top to bottom, and where it
// stands scrolled.
function reviewPanel(browser) {
  return browser.execute(() => {
    const panel = document.querySelectorAll('[role="tabpanel"]')[1];
    const rows = [...panel.querySelectorAll('[role="button"]')];
    return {
      drawn: rows.map((row) => Number(/^Line (\d+)/.exec(row.textContent)[1])),
      atBottom: panel.scrollTop + panel.clientHeight >= panel.scrollHeight - 1,
    };
  });
}

// The line of the row that holds the focus (the row itself or a button in it), or null.
function focusedLine(browser) {
  return browser.execute(() => {
    const row = document.activeElement?.closest('[role="tabpanel"] [role="button"]');
    return row ? Number(/^Line (\d+)/.exec(row.textContent)[1]) : null;
  });
}

async function openLongBatch(server, profile, lineCount) {
  const response = await fetch(`${server.origin}/__test/batch`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ lines: lineCount }),
  });
  const batch = await response.json();
  const order = await exceptionLineNumbers(server, batch.id);
  const host = await startHost(profile);
  const { browser } = host;
  await pointAtStockServer(browser, server.origin);
  await signIn(browser, server.email, server.password);
  await waitFor(
    () =>
      browser.execute((name) => {
        const row = [...document.querySelectorAll('tr')].find((r) => r.textContent.includes(name));
        row?.click();
        return Boolean(row);
      }, batch.sourceFileName),
    'the batch in the list',
  );
  await waitFor(async () => (await reviewPanel(browser)).drawn.length > 0, 'the rows under "Needs review"');
  return { host, browser, order };
}

describe('the review screen on a long invoice', () => {
  test('draws the rows in view and the others as the panel scrolls to them', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, order } = await openLongBatch(server, profile, 2000);
      try {
        const first = await reviewPanel(browser);
        assert.ok(first.drawn.length < 60, `${first.drawn.length} rows drawn of ${order.length}`);
        assert.deepEqual(first.drawn, order.slice(0, first.drawn.length));

        await browser.execute(() => {
          const panel = document.querySelectorAll('[role="tabpanel"]')[1];
          panel.scrollTop = panel.scrollHeight;
        });
        // Rows measured on the way may change the height; the last line ends up at the bottom.
        const last = await waitFor(async () => {
          const seen = await reviewPanel(browser);
          if (!seen.atBottom) {
            await browser.execute(() => {
              const panel = document.querySelectorAll('[role="tabpanel"]')[1];
              panel.scrollTop = panel.scrollHeight;
            });
            return false;
          }
          return seen.drawn.at(-1) === order.at(-1) && seen;
        }, 'the last line drawn at the bottom');
        assert.deepEqual(last.drawn, order.slice(order.length - last.drawn.length));
      } finally {
        await host.stop();
      }
    }));

  test('Tab walks on through rows not drawn at first, and the focused row stays when scrolled away', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const { host, browser, order } = await openLongBatch(server, profile, 2000);
      try {
        const { drawn } = await reviewPanel(browser);
        await (await browser.$('[role="tabpanel"]:not([hidden]) [role="button"]')).click();
        const visited = [await focusedLine(browser)];
        // Each row holds up to two buttons after it, so this passes well beyond the first rows drawn.
        while (visited.at(-1) !== order[drawn.length + 5]) {
          await browser.keys('Tab');
          const line = await focusedLine(browser);
          assert.notEqual(line, null, `the focus left the list after line ${visited.at(-1)}`);
          if (line !== visited.at(-1)) visited.push(line);
          assert.ok(visited.length <= drawn.length + 6, `Tab went ${visited.join(', ')}`);
        }
        assert.deepEqual(visited, order.slice(0, visited.length));

        await browser.execute(() => {
          document.querySelectorAll('[role="tabpanel"]')[1].scrollTop = 0;
        });
        await waitFor(async () => (await reviewPanel(browser)).drawn[0] === order[0], 'the first rows drawn again');
        assert.equal(await focusedLine(browser), visited.at(-1));
      } finally {
        await host.stop();
      }
    }));
});
