// A batch seeded on the development server and opened on the review screen, as a user would.
import { startHost, waitFor } from './host.mjs';
import { pointAtStockServer, signIn } from './page.mjs';

// The batch's lines as the server holds them now.
export async function batchLines(server, batchId) {
  const { accessToken } = await server.login();
  const response = await fetch(`${server.origin}/api/invoice-imports/${batchId}`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  return (await response.json()).lines;
}

// The lines under "Needs review" in the order the screen lists them: those with a suggestion to
// accept first, then by line number.
export function exceptionOrder(lines) {
  const suggested = (line) =>
    ['FuzzySuggestion', 'CodeNameMismatch'].includes(line.exceptionReason) && Boolean(line.suggestedSupplierOfferId);
  return lines
    .filter((line) => line.matchStatus === 'Exception')
    .sort((a, b) => Number(suggested(b)) - Number(suggested(a)) || a.lineNumber - b.lineNumber);
}

// The line numbers of the rows drawn in the "Needs review" panel, top to bottom, and where it
// stands scrolled.
export function reviewPanel(browser) {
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
export function focusedLine(browser) {
  return browser.execute(() => {
    const row = document.activeElement?.closest('[role="tabpanel"] [role="button"]');
    return row ? Number(/^Line (\d+)/.exec(row.textContent)[1]) : null;
  });
}

// Seeds a batch of `lineCount` lines, starts the program (with `hostOptions`, see startHost), signs
// in and opens the batch; hands back the host, its browser, the batch and its exception lines in
// the order listed.
export async function openSeededBatch(server, profile, lineCount, hostOptions = {}) {
  const response = await fetch(`${server.origin}/__test/batch`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ lines: lineCount }),
  });
  const batch = await response.json();
  const exceptions = exceptionOrder(await batchLines(server, batch.id));
  const host = await startHost(profile, hostOptions);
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
  return { host, browser, batch, exceptions };
}

// A barcode scanner's burst on the review screen: the code's keys and Enter, each right after the
// one before, as the scanner types them.
export function scanBarcode(browser, code) {
  return browser.execute((keys) => {
    for (const key of [...keys, 'Enter']) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }
  }, code);
}
