// What the end-to-end tests do in the page like a user would.
import assert from 'node:assert/strict';
import { waitFor } from './host.mjs';

// Returns once the reloaded document is there, so nothing after it acts on the one before.
export async function pointAtStockServer(browser, origin) {
  await browser.execute((url) => {
    localStorage.setItem('invoice_import_api_base_url', url);
    window.__reloadPending = true;
    location.reload();
  }, origin);
  await waitFor(async () => (await browser.execute(() => window.__reloadPending)) !== true, 'the page to reload');
}

export function bodyText(browser) {
  return browser.execute(() => document.body.innerText);
}

// On giving up, the error names what the page showed instead.
export async function waitForText(browser, text) {
  let shown = '';
  try {
    await waitFor(async () => (shown = await bodyText(browser)).includes(text), `"${text}" on the page`);
  } catch (error) {
    error.message += `; the page showed: ${JSON.stringify(shown.slice(0, 600))}`;
    throw error;
  }
}

export async function signIn(browser, email, password) {
  await waitFor(async () => (await browser.$('input[type="email"]')).isExisting(), 'the sign-in form');
  const emailField = await browser.$('input[type="email"]');
  const passwordField = await browser.$('input[type="password"]');
  await emailField.setValue(email);
  await passwordField.setValue(password);
  // Fields that do not hold what was typed would send another sign-in than the test means.
  assert.deepEqual([await emailField.getValue(), await passwordField.getValue()], [email, password]);
  const submit = await browser.$('button[type="submit"]');
  await waitFor(() => submit.isEnabled(), 'the sign-in button to be enabled');
  await submit.click();
}
