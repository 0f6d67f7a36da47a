import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { invokeInPage, makeProfile, startHost, waitFor } from '../lib/host.mjs';

// A bundle that shows itself but never leaves its booted mark.
const bundle = "document.title = 'staged 9.9.9'; document.getElementById('root').textContent = 'staged build';";

test('a staged bundle runs instead of the embedded build and is dropped after two unconfirmed starts', async () => {
  const profile = makeProfile();
  const startAndRead = async () => {
    const host = await startHost(profile);
    try {
      // The staged bundle or the embedded build fills the root once it ran.
      await waitFor(() => host.browser.execute(() => document.getElementById('root').hasChildNodes()), 'a build to run');
      const title = await host.browser.getTitle();
      const { ok: dir } = await invokeInPage(host.browser, 'ota_cache_dir');
      const active = await invokeInPage(host.browser, 'ota_read', { path: `${dir}/active.json` });
      return { title, active: active.ok };
    } finally {
      await host.stop();
    }
  };
  try {
    const host = await startHost(profile);
    try {
      const { ok: dir } = await invokeInPage(host.browser, 'ota_cache_dir');
      await invokeInPage(host.browser, 'ota_save', { path: `${dir}/app-9.9.9.js`, content: bundle });
      const sha256 = createHash('sha256').update(bundle).digest('hex');
      const record = JSON.stringify({ version: '9.9.9', file: 'app-9.9.9.js', sha256, attempts: 0 });
      assert.deepEqual(await invokeInPage(host.browser, 'ota_save', { path: `${dir}/active.json`, content: record }), {
        ok: null,
      });
    } finally {
      await host.stop();
    }

    for (const attempts of [1, 2]) {
      const { title, active } = await startAndRead();
      assert.equal(title, 'staged 9.9.9');
      assert.equal(JSON.parse(active).attempts, attempts);
    }
    const third = await startAndRead();
    assert.equal(third.title, 'Brindlewharf Invoice Import');
    assert.equal(third.active, '{}');
  } finally {
    profile.remove();
  }
});
