// Starts the real host binary under WebKitWebDriver and hands back a WebDriver session.
// Expects DISPLAY (Xvfb) and, for the token store, a session bus with an unlocked keyring.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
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

// The session bus and unlocked keyring of one profile: its keyring file lives in the profile's
// data folder, so stored tokens survive a restart of the program but never reach another test.
const withProfileKeyring =
  'echo -n e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec WebKitWebDriver "$@"';

// The processes whose parent is `pid`, by name and state ("Z" once ended but not yet reaped).
function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(parent) === pid) children.push({ pid: Number(entry), name, state });
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

// Ends the driver; its bus and keyring daemon end with it. The web engine's own processes are
// left to end by themselves, so that they write the page's local storage to disk first.
function stopDriver(driver) {
  const exited = new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
  for (const child of childrenOf(driver.pid)) {
    if (child.name === 'WebKitWebDriver') process.kill(child.pid, 'SIGTERM');
  }
  return exited;
}

// Ends the driver with everything it started, at once.
function killGroup(driver) {
  try {
    process.kill(-driver.pid, 'SIGKILL');
  } catch {
    // already gone
  }
  return new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
}

// Starts WebKitWebDriver (which starts the host with "--automation") in the profile's own session
// bus and opens a WebDriver session; `descriptorLimit` lowers the number of files the processes
// may open (hard and soft), as a desktop that starts programs with a low limit does, and
// `fileSizeLimit` (bytes, a multiple of 512) sets their RLIMIT_FSIZE.
export async function startHost(profile, { env = {}, descriptorLimit, fileSizeLimit } = {}) {
  const port = await freePort();
  const limits = [
    descriptorLimit ? `ulimit -n ${Number(descriptorLimit)} && ` : '',
    fileSizeLimit ? `ulimit -f ${Number(fileSizeLimit) / 512} && ` : '',
  ].join('');
  const driver = spawn(
    'dbus-run-session',
    ['--', 'sh', '-c', limits + withProfileKeyring, 'sh', `--port=${port}`, '--host=127.0.0.1'],
    { env: { ...process.env, ...profile.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'], detached: true },
  );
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
      // Whether the program that WebKitWebDriver started still runs.
      programRunning() {
        return this.programPid() !== null;
      },
      // The process id of the program that WebKitWebDriver started, while it runs.
      programPid() {
        const webDriver = childrenOf(driver.pid).find((child) => child.name === 'WebKitWebDriver');
        const program = webDriver && childrenOf(webDriver.pid).find((child) => child.state !== 'Z');
        return program?.pid ?? null;
      },
      async stop() {
        try {
          await browser.deleteSession();
        } finally {
          await stopDriver(driver);
        }
      },
    };
  } catch (error) {
    await killGroup(driver);
    throw new Error(`${error.message}\n${driverLog}`);
  }
}

// Waits until `probe` returns a truthy value, checking every 50 ms; gives up after `limitMs`
// so that a page that never gets there fails the test instead of hanging it.
export async function waitFor(probe, what, limitMs = 60_000) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}: ${last}`);
    await new Promise((r) => setTimeout(r, 50));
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
