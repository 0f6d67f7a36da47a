import assert from 'node:assert/strict';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { invokeInPage, makeProfile, startHost, waitFor } from '../lib/host.mjs';
import { startLoopbackServer } from '../lib/loopback_server.mjs';

const mebibyte = 1 << 20;

// Serves /whole in full (20 MiB, as large as a bundle gets) and /stalled as the head of 8 MiB with
// the first MiB of it, and then nothing, until the test ends.
async function startBundleServer() {
  const held = [];
  const server = await startLoopbackServer((request, response) => {
    const whole = request.url === '/whole';
    response.writeHead(200, { 'Content-Length': (whole ? 20 : 8) * mebibyte });
    if (whole) return response.end(Buffer.alloc(20 * mebibyte, 'x'));
    response.write(Buffer.alloc(mebibyte, 'x'));
    held.push(response);
  });
  return {
    origin: server.origin,
    async close() {
      for (const response of held) response.destroy();
      await server.close();
    },
  };
}

// Runs `body` with a fresh profile and the bundle server, and removes both afterwards.
async function withProfileAndServer(body) {
  const profile = makeProfile();
  const server = await startBundleServer();
  try {
    await body(profile, server);
  } finally {
    await server.close();
    profile.remove();
  }
}

const temporaryFiles = (folder) => (existsSync(folder) ? readdirSync(folder).filter((name) => name.startsWith('.download-')) : []);

// Starts a download that stalls after its first MiB, and waits until its temporary file exists.
async function startStalledDownload(host, server) {
  const { ok: ota } = await invokeInPage(host.browser, 'ota_cache_dir');
  await host.browser.execute(
    (url, destPath) => {
      window.__BRINDLEWHARF_BRIDGE__.invoke('ota_download', { url, destPath }).catch(() => {});
    },
    `${server.origin}/stalled`,
    `${ota}/app-2.0.0.js`,
  );
  await waitFor(() => temporaryFiles(ota).length === 1, 'the download under way');
  return ota;
}

describe('OTA downloads', () => {
  test('past the file-size limit fail with the error, and the program carries on', () =>
    withProfileAndServer(async (profile, server) => {
      // The web engine's own processes need some MiB of shared memory, which the limit counts too.
      const host = await startHost(profile, { fileSizeLimit: 16 * mebibyte });
      try {
        const { ok: ota } = await invokeInPage(host.browser, 'ota_cache_dir');
        const dest = `${ota}/app-2.0.0.js`;
        assert.deepEqual(await invokeInPage(host.browser, 'ota_download', { url: `${server.origin}/whole`, destPath: dest }), {
          err: 'File too large (os error 27)',
        });
        assert.ok(host.programRunning());
        assert.deepEqual(await invokeInPage(host.browser, 'ota_file_exists', { path: dest }), { ok: false });
        assert.deepEqual(temporaryFiles(ota), []);
      } finally {
        await host.stop();
      }
    }));

  // Against the sanitizer build too (BW_HOST_BINARY), for a fault in the teardown.
  test('cut short by closing the program leave no temporary file behind', () =>
    withProfileAndServer(async (profile, server) => {
      const host = await startHost(profile, { env: { ASAN_OPTIONS: 'detect_leaks=0' } });
      try {
        const ota = await startStalledDownload(host, server);
        await host.browser.closeWindow().catch(() => {});
        await waitFor(() => !host.programRunning(), 'the program to end');
        assert.deepEqual(temporaryFiles(ota), []);
        assert.doesNotMatch(host.log, /Sanitizer|runtime error|terminate called/);
      } finally {
        await host.stop().catch(() => {});
      }
    }));

  test('cut short by a kill leave a temporary file that the next start removes', () =>
    withProfileAndServer(async (profile, server) => {
      const first = await startHost(profile);
      let ota;
      try {
        ota = await startStalledDownload(first, server);
        process.kill(first.programPid(), 'SIGKILL');
        await waitFor(() => !first.programRunning(), 'the program to end');
      } finally {
        await first.stop().catch(() => {});
      }
      // Beside it, one that an earlier killed run left, and one of a program that still runs.
      writeFileSync(join(ota, '.download-4194304-1'), 'x');
      writeFileSync(join(ota, `.download-${process.pid}-1`), 'x');
      assert.equal(temporaryFiles(ota).length, 3);

      const second = await startHost(profile);
      try {
        await waitFor(() => temporaryFiles(ota).length === 1, 'the leftovers removed at the start');
        assert.deepEqual(temporaryFiles(ota), [`.download-${process.pid}-1`]);
      } finally {
        await second.stop();
      }
    }));
});
