import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, makeProfile, startHost, waitFor } from '../lib/host.mjs';
import { startLoopbackServer } from '../lib/loopback_server.mjs';
import { waitForText } from '../lib/page.mjs';
import { unsignedAccessToken } from '../lib/tokens.mjs';

describe('the command channel', () => {
  let profile;
  let host;
  let server;
  let inbox;
  let unfinishedAnswerClosed = false;

  before(async () => {
    profile = makeProfile();
    inbox = join(profile.env.HOME, 'inbox');
    mkdirSync(inbox, { recursive: true });
    writeFileSync(join(inbox, 'invoice.pdf'), Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff]));
    server = await startLoopbackServer((request, response) => {
      if (request.url === '/redirect') {
        response.writeHead(302, { Location: '/echo' }).end();
      } else if (request.url === '/unfinished') {
        response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).write('first');
        response.on('close', () => (unfinishedAnswerClosed = true));
      } else if (request.url === '/remote-page') {
        response.writeHead(200, { 'Content-Type': 'text/html' }).end('<title>remote</title>');
      } else {
        response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'X-Seen': request.method });
        response.end(request.body.length ? request.body : 'hello');
      }
    });
    host = await startHost(profile);
  });

  after(async () => {
    await host?.stop();
    await server?.close();
    profile?.remove();
  });

  const call = (command, args) => invokeInPage(host.browser, command, args);

  test('native commands answer JSON texts, flags and null, and reject with plain texts', async () => {
    assert.deepEqual(await call('ota_native_version'), { ok: '1.15.0' });
    const { ok: cacheDir } = await call('ota_cache_dir');
    assert.equal(cacheDir, join(profile.dataHome, 'com.brindlewharf.invoices', 'ota'));
    const file = `${cacheDir}/active.json`;
    assert.deepEqual(await call('ota_file_exists', { path: file }), { ok: false });
    assert.deepEqual(await call('ota_read', { path: file }), {
      err: 'Failed to read: No such file or directory (os error 2)',
    });
    assert.deepEqual(await call('ota_save', { path: file, content: '{"a":"é"}' }), { ok: null });
    assert.deepEqual(await call('ota_file_exists', { path: file }), { ok: true });
    assert.deepEqual(await call('ota_read', { path: file }), { ok: '{"a":"é"}' });
    assert.deepEqual(await call('ota_read', {}), {
      err: 'invalid args `path` for command `ota_read`: command ota_read missing required key path',
    });
    assert.deepEqual(await call('ota_file_exists', { path: 5 }), {
      err: 'invalid args `path` for command `ota_file_exists`: invalid type: integer `5`, expected a string',
    });
    assert.deepEqual(await call('OTA_READ', { path: file }), { err: 'Command OTA_READ not found' });
  });

  test('the OTA network commands fetch a text and download a file into the cache folder', async () => {
    const { ok: cacheDir } = await call('ota_cache_dir');
    assert.deepEqual(await call('ota_fetch_text', { url: `${server.origin}/echo` }), { ok: 'hello' });
    const bundle = `${cacheDir}/app-2.0.0.js`;
    assert.deepEqual(await call('ota_download', { url: `${server.origin}/echo`, destPath: bundle }), { ok: null });
    assert.deepEqual(await call('ota_read', { path: bundle }), { ok: 'hello' });
    assert.deepEqual(await call('ota_download', { url: `${server.origin}/echo`, destPath: '/tmp/elsewhere.js' }), {
      err: 'path is outside the OTA cache folder: /tmp/elsewhere.js',
    });
  });

  test('the seven granted operating-system queries answer', async () => {
    const answers = {};
    for (const query of ['arch', 'exe_extension', 'family', 'locale', 'os_type', 'platform', 'version']) {
      answers[query] = await call(`os.${query}`);
    }
    assert.deepEqual(
      { family: answers.family, os_type: answers.os_type, platform: answers.platform },
      { family: { ok: 'unix' }, os_type: { ok: 'linux' }, platform: { ok: 'linux' } },
    );
    for (const [query, answer] of Object.entries(answers)) assert.ok('ok' in answer, `${query}: ${answer.err}`);
  });

  test('refusals of the window shell reach the page as plain texts', async () => {
    assert.deepEqual(await call('os.hostname'), { err: 'Command os.hostname not allowed by ACL' });
    assert.deepEqual(await call('tray.new'), { err: 'plugin tray not found' });
    assert.deepEqual(await call('fs.scope_app_index'), { err: 'Command scope_app_index not found' });
    assert.deepEqual(await call('fs.read_dir', { path: '/etc' }), { err: 'forbidden path: /etc' });
    const ftp = await call('http.fetch', { clientConfig: { method: 'GET', url: 'ftp://127.0.0.1/x', headers: [], data: null } });
    assert.equal(typeof ftp.err, 'string');
  });

  test('the file facility lists, reads, creates and moves inside the granted folders', async () => {
    const listing = await call('fs.read_dir', { path: inbox });
    assert.deepEqual(listing.ok, [{ name: 'invoice.pdf', isFile: true, isDirectory: false, isSymlink: false }]);
    assert.equal((await call('fs.stat', { path: join(inbox, 'invoice.pdf') })).ok.size, 6);
    assert.deepEqual(await call('fs.read_file', { path: join(inbox, 'invoice.pdf') }), {
      ok: { bytes: [0x25, 0x50, 0x44, 0x46, 0x00, 0xff] },
    });
    const month = join(profile.env.HOME, 'processed', '2026', '12');
    assert.deepEqual(await call('fs.mkdir', { path: month, options: { recursive: true } }), { ok: null });
    assert.deepEqual(await call('fs.mkdir', { path: month, options: { recursive: true } }), { ok: null });
    assert.deepEqual(await call('fs.rename', { oldPath: join(inbox, 'invoice.pdf'), newPath: join(month, 'a.pdf') }), {
      ok: null,
    });
    assert.deepEqual(await call('fs.exists', { path: join(month, 'a.pdf') }), { ok: true });
  });

  test('the HTTP facility sends raw bytes and streams the answer back', async () => {
    const body = Array.from({ length: 300 }, (_, i) => i % 256);
    const result = await host.browser.executeAsync(
      async (url, bytes, done) => {
        const bridge = window.__BRINDLEWHARF_BRIDGE__;
        try {
          const rid = await bridge.invoke('http.fetch', {
            clientConfig: { method: 'POST', url, headers: [['X-Test', 'yes']], data: Uint8Array.from(bytes) },
          });
          const head = await bridge.invoke('http.fetch_send', { rid });
          const received = [];
          for (;;) {
            const piece = new Uint8Array(await bridge.invoke('http.fetch_read_body', { rid: head.rid }));
            if (piece.length === 1 && piece[0] === 1) break;
            received.push(...piece.subarray(0, piece.length - 1));
          }
          done({ status: head.status, statusText: head.statusText, url: head.url, received });
        } catch (error) {
          done({ error: String(error) });
        }
      },
      `${server.origin}/echo`,
      body,
    );
    assert.deepEqual(result, { status: 200, statusText: 'OK', url: `${server.origin}/echo`, received: body });
    const seen = server.requests.at(-1);
    assert.equal(seen.headers['x-test'], 'yes');
    assert.deepEqual([...seen.body], body);
  });

  test('a reload lets go of an answer the old page left unread', async () => {
    const status = await host.browser.executeAsync(async (url, done) => {
      const bridge = window.__BRINDLEWHARF_BRIDGE__;
      const rid = await bridge.invoke('http.fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
      done((await bridge.invoke('http.fetch_send', { rid })).status);
    }, `${server.origin}/unfinished`);
    assert.equal(status, 200);
    await host.browser.refresh();
    await waitFor(() => unfinishedAnswerClosed, 'the connection of the unread answer to close', 15_000);
  });

  test('sandboxed and data: iframes cannot run commands and have no bridge', async () => {
    // Posts a native command with a made-up key straight to the message handler, which WebKitGTK
    // also offers to frames, and reports the answer to the page.
    const probe = `<script>
      const head = JSON.stringify({ key: '00000000000000000000000000000000', cmd: 'ota_native_version', args: {} });
      window.webkit.messageHandlers.bwIpc.postMessage(head).then(
        (answer) => parent.postMessage({ answer, bridge: '__BRINDLEWHARF_BRIDGE__' in window }, '*'),
        (error) => parent.postMessage({ error: String(error) }, '*'));
    </script>`;
    for (const kind of ['sandboxed', 'data:']) {
      const outcome = await host.browser.executeAsync(
        (frameKind, html, done) => {
          window.addEventListener('message', (event) => done(event.data), { once: true });
          const frame = document.createElement('iframe');
          if (frameKind === 'sandboxed') {
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = html;
          } else {
            frame.src = `data:text/html,${encodeURIComponent(html)}`;
          }
          document.body.appendChild(frame);
        },
        kind,
        probe,
      );
      assert.deepEqual(outcome, { answer: '{"err":"the call was refused: invalid call key"}', bridge: false }, kind);
    }
  });

  test('a page from another origin is refused every command', async () => {
    await host.browser.url(`${server.origin}/remote-page`);
    await waitFor(async () => (await host.browser.getTitle()) === 'remote', 'the remote page');
    assert.deepEqual(await call('ota_native_version'), { err: 'Command ota_native_version not allowed by ACL' });
    assert.deepEqual(await call('http.fetch_send', { rid: 1 }), { err: 'Command http.fetch_send not allowed by ACL' });
    await host.browser.url('app://localhost/index.html');
  });
});

// Has not expired, so the page's own start-up check resumes the session and leaves the store
// alone while the test uses it.
const lastingAccessToken = unsignedAccessToken({
  sub: 'u-1',
  email: 'demo@brindlewharf.test',
  given_name: 'Dee',
  exp: 4102444800,
});

describe('the session-token store', () => {
  test('keeps tokens across a restart until they are cleared', async () => {
    const profile = makeProfile();
    const tokens = { accessToken: lastingAccessToken, refreshToken: 'r-1', expiresAt: '2100-01-01T00:00:00Z' };
    try {
      const first = await startHost(profile);
      try {
        await waitForText(first.browser, 'Sign in to import');
        assert.deepEqual(await invokeInPage(first.browser, 'session_tokens_clear'), { ok: null });
        assert.deepEqual(await invokeInPage(first.browser, 'session_tokens_load'), { ok: null });
        assert.deepEqual(await invokeInPage(first.browser, 'session_tokens_save', tokens), { ok: null });
        assert.deepEqual(
          await invokeInPage(first.browser, 'session_tokens_save', { accessToken: 'x', expiresAt: null }),
          {
            err: 'invalid args `refreshToken` for command `session_tokens_save`: command session_tokens_save missing required key refreshToken',
          },
        );
      } finally {
        await first.stop();
      }
      const second = await startHost(profile);
      try {
        await waitForText(second.browser, 'Sign out');
        assert.deepEqual(await invokeInPage(second.browser, 'session_tokens_load'), { ok: tokens });
        assert.deepEqual(await invokeInPage(second.browser, 'session_tokens_clear'), { ok: null });
        assert.deepEqual(await invokeInPage(second.browser, 'session_tokens_load'), { ok: null });
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
