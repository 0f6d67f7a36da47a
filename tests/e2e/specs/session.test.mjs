import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withDevServerAndProfile } from '../lib/dev_server.mjs';
import { invokeInPage, startHost, waitFor } from '../lib/host.mjs';
import { pointAtStockServer, signIn, waitForText } from '../lib/page.mjs';
import { unsignedAccessToken } from '../lib/tokens.mjs';

// Runs in the page: whether the toast strip lies over the middle of "Sign out", and whether a
// click there reaches the button.
function signOutUnderToastStrip() {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign out');
  const strip = document.querySelector('[role="status"]')?.getBoundingClientRect();
  const box = button.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  return {
    covered: !!strip && x >= strip.left && x <= strip.right && y >= strip.top && y <= strip.bottom,
    reachable: button.contains(document.elementFromPoint(x, y)),
  };
}

async function withHost(profile, work) {
  const host = await startHost(profile);
  try {
    return await work(host.browser);
  } catch (error) {
    error.message += `\nthe program wrote:\n${host.log.slice(-2000)}`;
    throw error;
  } finally {
    await host.stop();
  }
}

describe('signing in', () => {
  test('a session resumes after a restart and ends with sign-out', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      await withHost(profile, async (browser) => {
        await pointAtStockServer(browser, server.origin);
        await signIn(browser, server.email, 'wrong password');
        await waitForText(browser, 'Invalid email or password.');
        await signIn(browser, server.email, server.password);
        await waitForText(browser, 'Sign out');
      });
      await withHost(profile, async (browser) => {
        await waitForText(browser, 'Sign out');
        assert.equal((await server.requests('POST', '/api/auth/login')).length, 2);
        // While a toast shows, its strip spans the window just above the bottom edge, across
        // "Sign out"; the click must still reach the button.
        await (await browser.$('button=Settings')).click();
        await (await browser.$('button=Save settings')).click();
        await waitForText(browser, 'Settings saved.');
        assert.deepEqual(await browser.execute(signOutUnderToastStrip), { covered: true, reachable: true });
        await (await browser.$('button=Sign out')).click();
        await waitForText(browser, 'Sign in to import');
        await waitFor(async () => (await server.requests('POST', '/api/auth/revoke')).length === 1, 'the revoke');
        await waitFor(async () => (await invokeInPage(browser, 'session_tokens_load')).ok === null, 'the store cleared');
      });
    }));
});

describe('an expired access token', () => {
  // The stored access token has expired and its refresh token is the server's: the page's
  // start-up check renews the session before anything else uses it.
  test('is renewed at start-up', () =>
    withDevServerAndProfile(async ({ server, profile }) => {
      const session = await server.login();
      const expired = {
        accessToken: unsignedAccessToken({ sub: session.user.id, email: session.user.email, exp: 1 }),
        refreshToken: session.refreshToken,
        expiresAt: '1970-01-01T00:00:01.000Z',
      };
      await withHost(profile, async (browser) => {
        await waitForText(browser, 'Sign in to import');
        assert.deepEqual(await invokeInPage(browser, 'session_tokens_save', expired), { ok: null });
        await pointAtStockServer(browser, server.origin);
        await waitForText(browser, 'Sign out');
        assert.equal((await server.requests('POST', '/api/auth/refresh')).length, 1);
        const renewed = (await invokeInPage(browser, 'session_tokens_load')).ok;
        assert.notEqual(renewed.refreshToken, expired.refreshToken);
        assert.ok(Date.parse(renewed.expiresAt) > Date.now());
      });
    }));
});
