// The review screen on long invoices in the real host: how long a batch takes from opening to its
// lines drawn, and a barcode scan from its keys to the resolved line drawn. Run under a display
// (see bench/README.md): node bench/review/run.mjs
import { withDevServerAndProfile } from '../../tests/e2e/lib/dev_server.mjs';
import { startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { pointAtStockServer, signIn } from '../../tests/e2e/lib/page.mjs';
import { inPage } from '../lib/in_page.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { median } from '../lib/median.mjs';

const warmUpRounds = 1;
const measuredRounds = 11;
// A product's barcode in the development server's starting data, typed as a scanner would.
const barcode = '5012345000011';
const keyGapMs = 20;
const sizes = [
  { lines: 200, openTargetMs: 100, scanTargetMs: 50 },
  { lines: 2000, openTargetMs: 300, scanTargetMs: 100 },
];

// Resolves, once `holds()` is true at the start of a frame, with the time just after that frame
// was laid out and drawn (a message posted from the frame's callback runs after the frame).
function installDrawnProbe() {
  window.benchDrawn = (holds) =>
    new Promise((resolve) => {
      const check = () => {
        if (!holds()) return requestAnimationFrame(check);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      };
      requestAnimationFrame(check);
    });
}

// From the batches screen: opens the batch and waits until the panel shown ("Needs review") is
// drawn with its rows: all of them, or as many as fill its view (the rest are drawn on scrolling).
async function openBatch(fileName) {
  // The list may be drawn anew after it first showed the batch, so its row is taken once it stands.
  const batchRow = () => [...document.querySelectorAll('tr')].find((r) => r.textContent.includes(fileName));
  await window.benchDrawn(batchRow);
  const row = batchRow();
  // The count in the selected tab's label; earlier rounds' scans have moved lines between the tabs.
  const shownRowCount = () =>
    Number(/\((\d+)\)/.exec(document.querySelector('[role="tab"][aria-selected="true"]')?.textContent)?.[1]);
  const shownPanelFilled = () => {
    const panel = document.querySelector('[role="tabpanel"]:not([hidden])');
    const rows = panel?.querySelectorAll('[role="button"]') ?? [];
    if (rows.length === 0) return false;
    if (rows.length === shownRowCount()) return true;
    return rows[rows.length - 1].getBoundingClientRect().bottom >= panel.getBoundingClientRect().bottom;
  };
  const started = performance.now();
  row.click();
  const shown = await window.benchDrawn(shownPanelFilled);
  return { shownMs: shown - started };
}

// Selects the first line that needs review, scans the code for it and waits until the resolved
// line has left that tab and the tab's count is drawn.
async function scanFirstException(code, gapMs) {
  const reviewPanel = document.querySelectorAll('[role="tabpanel"]')[1];
  const reviewTab = document.querySelectorAll('[role="tab"]')[1];
  const row = reviewPanel.querySelector('[role="button"]');
  if (!row) throw new Error('no line left to scan for');
  row.click();
  await window.benchDrawn(() => row.getAttribute('aria-pressed') === 'true');

  const waiting = Number(/\((\d+)\)/.exec(reviewTab.textContent)[1]);
  const press = (key) =>
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const pause = () => new Promise((resolve) => setTimeout(resolve, gapMs));
  const firstKey = performance.now();
  for (const key of code) {
    press(key);
    await pause();
  }
  const enter = performance.now();
  press('Enter');
  const drawn = await window.benchDrawn(
    () => reviewTab.textContent === `Needs review (${waiting - 1})` && !row.isConnected,
  );
  return { fromEnterMs: drawn - enter, fromFirstKeyMs: drawn - firstKey };
}

// Waits until the batches screen lists the batch.
function untilListed(browser, fileName) {
  return waitFor(
    () => browser.execute((name) => [...document.querySelectorAll('tr')].some((r) => r.textContent.includes(name)), fileName),
    `${fileName} in the batches list`,
  );
}

async function backToBatches(browser, fileName) {
  await (await browser.$('button[title="Back to batches"]')).click();
  await untilListed(browser, fileName);
}

// The lines the review screen lists for a batch in its two panels: the ready and exception lines.
async function drawnRowCount(server, batchId) {
  const { accessToken } = await server.login();
  const response = await fetch(`${server.origin}/api/invoice-imports/${batchId}`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  const { lines } = await response.json();
  return lines.filter((line) => ['Matched', 'Resolved', 'Exception'].includes(line.matchStatus)).length;
}

async function seedBatch(server, lines) {
  const response = await fetch(`${server.origin}/__test/batch`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ lines }),
  });
  if (response.status !== 201) throw new Error(`seeding ${lines} lines answered ${response.status}`);
  const batch = await response.json();
  return { fileName: batch.sourceFileName, rowCount: await drawnRowCount(server, batch.id) };
}

// One median, checked against its target when it has one.
function report(label, figure, target) {
  const verdict = target === undefined ? '' : `   target ≤ ${target} ms: ${figure <= target ? 'met' : 'MISSED'}`;
  console.log(`    ${label.padEnd(40)} ${`${figure.toFixed(0)} ms`.padStart(8)}${verdict}`);
}

await withDevServerAndProfile(async ({ server, profile }) => {
  const batches = [];
  for (const size of sizes) batches.push({ ...size, ...(await seedBatch(server, size.lines)) });

  const session = await startHost(profile, { env: loopbackOnlyEnv });
  try {
    const { browser } = session;
    console.log(`Review screen on long invoices (${session.log.match(/^\[host\] (rendering: .*)$/m)?.[1]})`);
    await pointAtStockServer(browser, server.origin);
    await signIn(browser, server.email, server.password);
    await browser.execute(installDrawnProbe);

    for (const batch of batches) {
      await untilListed(browser, batch.fileName);
      const openShown = [];
      const fromEnter = [];
      const fromFirstKey = [];
      for (let round = 0; round < warmUpRounds + measuredRounds; round++) {
        const opened = await inPage(browser, openBatch, batch.fileName);
        const scanned = await inPage(browser, scanFirstException, barcode, keyGapMs);
        await backToBatches(browser, batch.fileName);
        if (round < warmUpRounds) continue;
        openShown.push(opened.shownMs);
        fromEnter.push(scanned.fromEnterMs);
        fromFirstKey.push(scanned.fromFirstKeyMs);
      }
      console.log(
        `  ${batch.lines} lines (${batch.rowCount} listed in the two tabs), ` +
          `medians of ${measuredRounds} rounds after ${warmUpRounds} warm-up:`,
      );
      report('open → list drawn', median(openShown), batch.openTargetMs);
      report('scan Enter → line resolved and drawn', median(fromEnter), batch.scanTargetMs);
      report('scan first key → line resolved and drawn', median(fromFirstKey));
    }
  } finally {
    await session.stop();
  }
});
