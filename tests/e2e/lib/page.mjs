// What the end-to-end tests do in the page like a user would.
import { waitFor } from './host.mjs';

export async function pointAtStockServer(browser, origin) {
  await browser.execute((url) => {
    localStorage.setItem('invoice_import_api_base_url', url);
    location.reload();
  }, origin);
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
  await (await browser.$('input[type="email"]')).setValue(email);
  await (await browser.$('input[type="password"]')).setValue(password);
  await (await browser.$('button[type="submit"]')).click();
}
