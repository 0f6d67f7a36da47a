import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, makeProfile, startHost, waitFor } from '../lib/host.mjs';
import { startLoopbackServer } from '../lib/loopback_server.mjs';
import { waitForText } from '../lib/page.mjs';
import { unsignedAccessToken } from '../lib/tokens.mjs';

const invalidKey = 'the call was refused: invalid call key';
const malformed = 'the call was refused: malformed call';
const tooDeep = 'the call was refused: nested deeper than 256 levels';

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
    assert.deepEqual(
      await call('http.fetch', { clientConfig: { method: 'GET', url: 'ftp://127.0.0.1/x', headers: [], data: null } }),
      { err: 'scheme ftp not supported: ftp://127.0.0.1/x' },
    );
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

  test('hostile messages from frames and from the page are refused and the program runs on', async () => {
    // Sent straight to the message handler, which WebKitGTK also offers to frames; none carries
    // the key, which no script can read.
    const cases = [
      ['{"cmd":"x","raw":1}', invalidKey],
      ['{"cmd":"x","raw":null}', invalidKey],
      ['[1]', malformed],
      ['{', malformed],
      [5, malformed],
      [JSON.stringify({ key: '0'.repeat(32), cmd: 'ota_native_version', args: {} }), invalidKey],
      [JSON.stringify({ key: 'A'.repeat(32), cmd: 'ota_native_version', args: {} }), invalidKey],
    ];
    const probe = `
      const messages = ${JSON.stringify(cases.map(([message]) => message))};
      Promise.all(messages.map((message) => window.webkit.messageHandlers.bwIpc.postMessage(message)
        .then((answer) => answer, (error) => 'rejected: ' + error)))
        .then((answers) => parent.postMessage({ answers, bridge: '__BRINDLEWHARF_BRIDGE__' in window }, '*'));`;
    for (const sender of ['sandboxed iframe', 'data: iframe', 'page']) {
      const outcome = await host.browser.executeAsync(
        (from, script, done) => {
          const listener = (event) => {
            if (!event.data?.answers) return;
            window.removeEventListener('message', listener);
            done(event.data);
          };
          window.addEventListener('message', listener);
          const html = `<script>${script}</script>`;
          if (from === 'page') {
            const element = document.createElement('script');
            element.textContent = script;
            document.body.appendChild(element);
          } else {
            const frame = document.createElement('iframe');
            if (from === 'sandboxed iframe') {
              frame.setAttribute('sandbox', 'allow-scripts');
              frame.srcdoc = html;
            } else {
              frame.src = `data:text/html,${encodeURIComponent(html)}`;
            }
            document.body.appendChild(frame);
          }
        },
        sender,
        probe,
      );
      assert.deepEqual(
        outcome,
        { answers: cases.map(([, text]) => JSON.stringify({ err: text })), bridge: sender === 'page' },
        sender,
      );
      assert.deepEqual(await call('ota_native_version'), { ok: '1.15.0' }, `running after the ${sender}'s messages`);
    }
  });

  test('hostile calls through the bridge are refused and the program runs on', async () => {
    const answers = await host.browser.executeAsync((done) => {
      const bridge = window.__BRINDLEWHARF_BRIDGE__;
      const nested = (leaf) => {
        let value = leaf;
        for (let i = 0; i < 10000; i++) value = [value];
        return value;
      };
      const calls = [
        // A byte call goes as a POST; JSON.stringify writes the lone surrogate as an escape.
        () => bridge.invoke('\ud800', { data: new Uint8Array([1]) }),
        () => bridge.invoke('ota_read', { path: nested(new Uint8Array([1])) }),
        () => bridge.invoke('ota_read', { path: nested(0) }),
      ];
      Promise.all(calls.map((send) => send().then((ok) => ({ ok }), (error) => ({ err: String(error) })))).then(done);
    });
    assert.deepEqual(answers, [{ err: malformed }, { err: tooDeep }, { err: tooDeep }]);
    assert.deepEqual(await call('ota_native_version'), { ok: '1.15.0' });
  });

  test('page scripts that replace globals see nothing of the call key', async () => {
    const file = join(profile.env.HOME, 'key-probe.bin');
    writeFileSync(file, Buffer.from([1, 2, 3]));
    const outcome = await host.browser.executeAsync(
      async (path, done) => {
        const bridge = window.__BRINDLEWHARF_BRIDGE__;
        const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
        const originals = {
          fetch: window.fetch,
          stringify: JSON.stringify,
          encode: TextEncoder.prototype.encode,
          set: Uint8Array.prototype.set,
          length: Object.getOwnPropertyDescriptor(typedArray, 'length'),
        };
        // What the replacements were handed, kept to be read later, as a spy would.
        const held = [];
        window.fetch = function (url, options) {
          held.push(options?.headers);
          return originals.fetch.apply(this, arguments);
        };
        JSON.stringify = function (...args) {
          const text = originals.stringify.apply(JSON, args);
          held.push(text);
          return text;
        };
        TextEncoder.prototype.encode = function (text) {
          held.push(text);
          return originals.encode.call(this, text);
        };
        Uint8Array.prototype.set = function (source, offset) {
          held.push(this, source);
          return originals.set.call(this, source, offset);
        };
        Object.defineProperty(typedArray, 'length', {
          configurable: true,
          get() {
            held.push(this);
            return originals.length.get.call(this);
          },
        });
        const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ err: String(error) }));
        let answers;
        try {
          answers = [
            await settle(bridge.invoke('ota_native_version')),
            await settle(bridge.invoke('ota_read', { path: new Uint8Array([1]) })),
            await settle(bridge.invoke('fs.read_file', { path }).then((bytes) => Array.from(new Uint8Array(bytes)))),
          ];
        } finally {
          window.fetch = originals.fetch;
          JSON.stringify = originals.stringify;
          TextEncoder.prototype.encode = originals.encode;
          Uint8Array.prototype.set = originals.set;
          Object.defineProperty(typedArray, 'length', originals.length);
        }
        const decoder = new TextDecoder();
        const texts = held.map((value) =>
          ArrayBuffer.isView(value) ? decoder.decode(value) : originals.stringify(value ?? null),
        );
        done({ answers, leaks: texts.filter((text) => /"key"|X-Bw-Key/i.test(text)) });
      },
      file,
    );
    assert.deepEqual(outcome, {
      answers: [
        { ok: '1.15.0' },
        { err: 'invalid args `path` for command `ota_read`: invalid type: byte array, expected a string' },
        { ok: [1, 2, 3] },
      ],
      leaks: [],
    });
  });

  test('a page from another origin gets no bridge and is refused every command', async () => {
    await host.browser.url(`${server.origin}/remote-page`);
    await waitFor(async () => (await host.browser.getTitle()) === 'remote', 'the remote page');
    const outcome = await host.browser.executeAsync((done) => {
      const bridge = '__BRINDLEWHARF_BRIDGE__' in window;
      const head = JSON.stringify({ cmd: 'ota_native_version', args: {} });
      window.webkit.messageHandlers.bwIpc.postMessage(head).then((answer) => done({ bridge, answer }));
    });
    assert.deepEqual(outcome, { bridge: false, answer: JSON.stringify({ err: invalidKey }) });
    await host.browser.url('app://localhost/index.html');
    assert.deepEqual(await call('ota_native_version'), { ok: '1.15.0' });
  });
});

describe('closing the window while HTTP calls wait', () => {
  // Run it against the sanitizer build too (BW_HOST_BINARY=build-debug/brindlewharf-invoice-import):
  // a use of freed memory during teardown is then reported on the program's standard error,
  // which the driver's log holds.
  test('ends the program without a fault', async () => {
    const profile = makeProfile();
    const unanswered = [];
    const server = await startLoopbackServer((request, response) => unanswered.push(response));
    const host = await startHost(profile, { env: { ASAN_OPTIONS: 'detect_leaks=0' } });
    try {
      await host.browser.executeAsync((url, done) => {
        const bridge = window.__BRINDLEWHARF_BRIDGE__;
        const clientConfig = { method: 'GET', url, headers: [], data: null };
        const send = () =>
          bridge.invoke('http.fetch', { clientConfig }).then((rid) => {
            bridge.invoke('http.fetch_send', { rid }).catch(() => {});
          });
        Promise.all([send(), send(), send()]).then(() => done());
      }, `${server.origin}/never-answered`);
      await waitFor(() => server.requests.length === 3, 'the three requests at the server');
      await host.browser.closeWindow().catch(() => {});
      await waitFor(() => !host.programRunning(), 'the program to end');
      assert.doesNotMatch(host.log, /Sanitizer|runtime error|terminate called/);
    } finally {
      await host.stop().catch(() => {});
      for (const response of unanswered) response.destroy();
      await server.close();
      profile.remove();
    }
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
