// Starts the real host binary under WebKitWebDriver and hands back a WebDriver session.
// Expects DISPLAY (Xvfb) and, for the token store, a session bus with an unlocked keyring.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { remote } from 'webdriverio';

const repoRoot = resolve(import.meta.dirname, '../../..');

export const hostBinary = process.env.BW_HOST_BINARY ?? join(repoRoot, 'build/brindlewharf-invoice-import');
export const faultHostBinary =
  process.env.BW_FAULT_HOST_BINARY ?? join(repoRoot, 'build/tests/brindlewharf-invoice-import-faults');

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// A fresh user profile: data, cache and home folders that the test removes at the end.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'bw-e2e-'));
  return {
    root,
    dataHome: join(root, 'data'),
    env: {
      HOME: join(root, 'home'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
    },
    remove() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}

async function waitForDriver(port, driver) {
  for (;;) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok && (await response.json()).value?.ready) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Starts WebKitWebDriver (which starts the host with "--automation") and opens a session.
export async function startHost(profile, { env = {} } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...profile.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (chunk) => (driverLog += chunk));
  try {
    await waitForDriver(port, driver);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      capabilities: {
        'webkitgtk:browserOptions': { binary: hostBinary, args: ['--automation'] },
      },
    });
    return {
      browser,
      get log() {
        return driverLog;
      },
      async stop() {
        try {
          await browser.deleteSession();
        } finally {
          driver.kill('SIGTERM');
          await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
        }
      },
    };
  } catch (error) {
    driver.kill('SIGKILL');
    throw new Error(`${error.message}\n${driverLog}`);
  }
}

// Waits until `probe` returns a truthy value; the test's own time-out bounds the wait.
export async function waitFor(probe, what) {
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 50));
    if (waitFor.signal?.aborted) throw new Error(`gave up waiting for ${what}: ${last}`);
  }
}

// Runs a script in the page that calls the host bridge; resolves with {ok} or {err}.
export function invokeInPage(browser, command, args) {
  return browser.executeAsync(
    (cmd, callArgs, done) => {
      window.__BRINDLEWHARF_BRIDGE__
        .invoke(cmd, callArgs)
        .then((value) => done({ ok: value instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(value)) } : value }))
        .catch((error) => done({ err: typeof error === 'string' ? error : `non-text rejection: ${error}` }));
    },
    command,
    args ?? {},
  );
}
