import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { faultHostBinary, hostBinary, makeProfile, startHost } from '../lib/host.mjs';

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

