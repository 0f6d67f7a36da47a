import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { waitFor } from '../lib/host.mjs';
import { focusedLine, openSeededBatch, reviewPanel } from '../lib/review.mjs';

async function openLongBatch(server, profile, lineCount) {
  const { host, browser, exceptions } = await openSeededBatch(server, profile, lineCount);
  return { host, browser, order: exceptions.map((line) => line.lineNumber) };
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
