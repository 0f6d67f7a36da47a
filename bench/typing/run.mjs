// Typing into every text field of the page in the real host: how long 43 keys take from the first
// key to the frame that shows the whole text. Run under a display (see bench/README.md):
// node bench/typing/run.mjs
import assert from 'node:assert/strict';
import { withDevServerAndProfile } from '../../tests/e2e/lib/dev_server.mjs';
import { startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { pointAtStockServer, signIn, waitForText } from '../../tests/e2e/lib/page.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { median } from '../lib/median.mjs';

const warmUpRounds = 1;
const measuredRounds = 7;
// 43 keys, as a user types them in 0.75 s; no key twice in a row, which the driver would send as one.
const typingMs = 750;
const path = '/home/clerk/Invoices/Inbox/harbour-scans/1a';
const digits = '1234567890123456789012345678901234567890123';
for (const text of [path, digits]) {
  assert.equal(text.length, 43);
  assert.ok(![...text].some((key, i) => key === text[i - 1]), text);
}

// Each field by its label, or by its placeholder where it has none, with the text typed into it.
const fields = {
  signIn: [
    ['label', 'Email', path],
    ['label', 'API URL', path],
  ],
  settings: [
    ['label', 'Inbox folder', path],
    ['label', 'Processed folder', path],
    ['label', 'Failed folder', path],
    ['label', 'Poll interval (seconds)', digits],
    ['label', 'Auto-commit confidence', digits],
  ],
  dialog: [
    ['placeholder', 'Search products', path, 'Match product'],
    ['placeholder', 'Units per pack', digits, 'Match product'],
    ['placeholder', 'Quantity packs', digits, 'Match product'],
    ['placeholder', 'Search catalogue by code, barcode or name', path, 'Use catalogue'],
    ['placeholder', 'Sell price', digits, 'Create from line'],
  ],
};

// Empties the field, as the page sees it, and gives it the focus; then, from the first key,
// stamps the frame after the one in which the field holds `length` characters.
function prepareField(by, name, length) {
  const field =
    by === 'label'
      ? document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent.trim() === name).htmlFor)
      : [...document.querySelectorAll(`input[placeholder="${name}"]`)].find((input) => input.offsetParent !== null);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  field.focus();
  window.benchTyping = { first: null, shown: null };
  const onKey = (event) => {
    window.benchTyping.first ??= event.timeStamp;
    field.removeEventListener('keydown', onKey);
  };
  field.addEventListener('keydown', onKey);
  const onInput = () => {
    if (field.value.length !== length) return;
    field.removeEventListener('input', onInput);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.benchTyping.shown = performance.now());
      channel.port2.postMessage(null);
    });
  };
  field.addEventListener('input', onInput);
}

async function typeInto(browser, [by, name, text]) {
  const times = [];
  for (let round = 0; round < warmUpRounds + measuredRounds; round++) {
    await browser.execute(prepareField, by, name, text.length);
    await browser.keys([...text]);
    const { first, shown } = await waitFor(
      () => browser.execute(() => window.benchTyping.shown !== null && window.benchTyping),
      `"${name}" to show the typed text`,
    );
    if (round >= warmUpRounds) times.push(shown - first);
  }
  const figure = median(times);
  const verdict = figure <= typingMs ? 'keeps up' : 'FALLS BEHIND';
  console.log(`    ${name.padEnd(42)} ${`${figure.toFixed(0)} ms`.padStart(8)}   ${verdict}`);
}

async function seedBatch(server) {
  const response = await fetch(`${server.origin}/__test/batch`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ lines: 8 }),
  });
  if (response.status !== 201) throw new Error(`seeding a batch answered ${response.status}`);
  return (await response.json()).sourceFileName;
}

const clickByText = (browser, selector, text) =>
  waitFor(
    () =>
      browser.execute(
        (selector, text) => {
          const found = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
          found?.click();
          return Boolean(found);
        },
        selector,
        text,
      ),
    `"${text}"`,
  );

await withDevServerAndProfile(async ({ server, profile }) => {
  const fileName = await seedBatch(server);
  const host = await startHost(profile, { env: loopbackOnlyEnv });
  try {
    const { browser } = host;
    console.log(`Typing 43 keys into each text field (${host.log.match(/^\[host\] (rendering: .*)$/m)?.[1]})`);
    console.log(
      `  first key → frame showing all 43 characters, median of ${measuredRounds} rounds after ${warmUpRounds} warm-up;` +
        ` a user types them in about ${typingMs} ms:`,
    );
    await pointAtStockServer(browser, server.origin);
    await waitFor(() => browser.$('input[type="email"]').isExisting(), 'the sign-in form');
    console.log('  sign-in screen');
    for (const field of fields.signIn) await typeInto(browser, field);
    // A fresh form, with the stock server's address in its field again.
    await pointAtStockServer(browser, server.origin);
    await signIn(browser, server.email, server.password);
    await waitForText(browser, 'Sign out');

    console.log('  settings screen');
    await clickByText(browser, 'nav button', 'Settings');
    await waitForText(browser, 'Folder watch and ingestion controls.');
    for (const field of fields.settings) await typeInto(browser, field);

    console.log('  resolve dialog');
    await clickByText(browser, 'nav button', 'Batches');
    await clickByText(browser, 'tr', fileName);
    await clickByText(browser, '[role="tabpanel"]:not([hidden]) button', 'Resolve');
    for (const field of fields.dialog) {
      await clickByText(browser, '[role="dialog"] [role="tab"]', field[3]);
      await typeInto(browser, field);
    }
  } finally {
    await host.stop();
  }
});
