import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { faultHostBinary, hostBinary, makeProfile, startHost, waitFor } from '../lib/host.mjs';

describe('the main window', () => {
  let profile;
  let host;

  before(async () => {
    profile = makeProfile();
    host = await startHost(profile);
  });

  after(async () => {
    await host?.stop();
    profile?.remove();
  });

  test('is titled and sized as configured', async () => {
    const { browser } = host;
    assert.equal(await browser.getTitle(), 'Brindlewharf Invoice Import');
    const rect = await browser.getWindowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 800]);
  });

  test('serves the embedded page under its own secure origin', async () => {
    const { browser } = host;
    assert.equal(await browser.getUrl(), 'app://localhost/index.html');
    const facts = await browser.execute(() => ({
      origin: location.origin,
      secure: window.isSecureContext,
      digest: typeof crypto.subtle?.digest,
      root: document.getElementById('root') !== null,
    }));
    assert.deepEqual(facts, { origin: 'app://localhost', secure: true, digest: 'function', root: true });
  });
});

// Before the page paints, the window shows only the web view's own background, which the host sets
// when it creates the view. Each start must begin in the background that the page's stored theme
// paints: the host keeps the colour the page last told it, and starts dark when it has none.
describe('the first frames', () => {
  test('show the background of the stored theme, from one start to the next', async () => {
    const profile = makeProfile();
    const storedColour = join(profile.dataHome, 'com.brindlewharf.invoices', 'page-background');
    const readStoredColour = () => (existsSync(storedColour) ? readFileSync(storedColour, 'latin1') : null);
    const dark = { rgb: [9, 9, 11], hex: '#09090b' };
    const white = { rgb: [255, 255, 255], hex: '#ffffff' };
    // The theme each start finds stored, what it must start in, and the theme it stores for the next.
    const starts = [
      { found: 'nothing', background: dark, next: 'light' },
      { found: 'light', background: white, next: 'dark' },
      { found: 'dark', background: dark, next: 'light' },
    ];
    try {
      for (const { found, background, next } of starts) {
        const host = await startHost(profile);
        try {
          const { browser } = host;
          await waitFor(() => browser.execute(() => document.getElementById('root').hasChildNodes()), 'the page drawn');
          const painted = await browser.execute(() => getComputedStyle(document.body).backgroundColor);
          assert.equal(painted, `rgb(${background.rgb.join(', ')})`, `the page's own background with ${found} stored`);
          assert.deepEqual(await viewBackground(browser), background.rgb, `the view's start with ${found} stored`);
          await waitFor(() => readStoredColour() === background.hex, `${background.hex} kept for the next start`);

          await browser.execute((theme) => localStorage.setItem('theme', theme), next);
          await browser.refresh();
          const nextHex = next === 'light' ? white.hex : dark.hex;
          await waitFor(() => readStoredColour() === nextHex, `${nextHex} kept once the page paints ${next}`);
        } finally {
          await host.stop();
        }
      }
    } finally {
      profile.remove();
    }
  });
});

describe('local storage', () => {
  test('survives a restart of the program', async () => {
    const profile = makeProfile();
    try {
      const first = await startHost(profile);
      try {
        await first.browser.execute(() => localStorage.setItem('e2e_marker', 'kept'));
      } finally {
        await first.stop();
      }
      const second = await startHost(profile);
      try {
        assert.equal(await second.browser.execute(() => localStorage.getItem('e2e_marker')), 'kept');
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});

// The colour the web view shows where the page paints nothing, as before the page's first paint.
async function viewBackground(browser) {
  await browser.execute(() => {
    for (const element of [document.documentElement, document.body]) element.style.background = 'transparent';
    document.getElementById('root').style.display = 'none';
    // The driver's screenshot waits for a new frame: a blinking pixel in a corner keeps them coming.
    const ticker = document.body.appendChild(document.createElement('div'));
    ticker.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;background:red';
    ticker.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 200, iterations: Infinity });
  });
  const screenshot = decodePng(Buffer.from(await browser.takeScreenshot(), 'base64'));
  return screenshot.pixel(screenshot.width / 2, screenshot.height / 2);
}

// The RGB values of an 8-bit, non-interlaced RGB or RGBA PNG image.
function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[png[25]];
  assert.ok(png[24] === 8 && channels && png[28] === 0, 'an 8-bit RGB(A) PNG without interlacing');
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const data = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = data[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const raw = data[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      const paeth = () => {
        const p = left + up - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        return a <= b && a <= c ? left : b <= c ? up : upLeft;
      };
      const predicted = [0, left, up, (left + up) >> 1, paeth()][filter];
      pixels[y * stride + x] = (raw + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    pixel(x, y) {
      const at = Math.floor(y) * stride + Math.floor(x) * channels;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    },
  };
}

// Runs a program that is expected to end by itself, and hands back its exit code and error output.
function runToExit(binary, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('exit', (code) => resolve({ code, stderr }));
  });
}

function runFaultHost(fault, profile) {
  return runToExit(faultHostBinary, { ...process.env, ...profile.env, BW_TEST_STARTUP_FAULT: fault });
}

describe('fatal start-up failures end the process with exit code 101', () => {
  const cases = [
    ['context-thread', /^unable to create thread with 8MiB stack: Resource temporarily unavailable \(os error 11\)$/m],
    ['context-creation', /the generated application context failed during its creation\n$/],
    ['application-build', /^error while running the application: facility updater failed to initialise: /m],
    ['window-creation', /^Failed to setup app: window main: /m],
    ['missing-main-window', /^fatal error at .*on_setup\.cpp:\d+: no web-view window labelled "main"$/m],
  ];
  for (const [fault, expected] of cases) {
    test(fault, async () => {
      const profile = makeProfile();
      try {
        const { code, stderr } = await runFaultHost(fault, profile);
        assert.equal(code, 101, stderr);
        assert.match(stderr, expected);
      } finally {
        profile.remove();
      }
    });
  }

  test('without a display the program says so', async () => {
    const profile = makeProfile();
    try {
      const env = { ...process.env, ...profile.env };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const { code, stderr } = await runToExit(hostBinary, env);
      assert.equal(code, 101, stderr);
      assert.match(
        stderr,
        /^error while running the application: cannot open a display \(DISPLAY=unset\); the program needs a graphical session$/m,
      );
    } finally {
      profile.remove();
    }
  });

  test('context creation writes its fixed line once, after the thread report', async () => {
    const profile = makeProfile();
    try {
      const { stderr } = await runFaultHost('context-creation', profile);
      const lines = stderr.trim().split('\n').filter((line) => !line.startsWith('[host]'));
      assert.match(lines[0], /^thread 'build-generated-app-context-task' failed/);
      assert.equal(lines.filter((line) => line.includes('failed during its creation')).length, 1);
    } finally {
      profile.remove();
    }
  });
});

