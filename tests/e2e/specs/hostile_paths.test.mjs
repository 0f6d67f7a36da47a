import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readFileSync, renameSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, makeProfile, startHost, waitFor } from '../lib/host.mjs';
import { startLoopbackServer } from '../lib/loopback_server.mjs';

const leadsOut = 'a link leads out of the OTA cache folder';

describe('links met by the file commands', () => {
  let profile;
  let host;
  let server;
  let home;

  before(async () => {
    profile = makeProfile();
    home = profile.env.HOME;
    mkdirSync(home, { recursive: true });
    server = await startLoopbackServer((request, response) => response.end('downloaded'));
    host = await startHost(profile);
  });

  after(async () => {
    await host?.stop();
    await server?.close();
    profile?.remove();
  });

  const call = (command, args) => invokeInPage(host.browser, command, args);

  test('a folder of links moved into the OTA cache folder leads no OTA command out of it', async () => {
    const victim = join(home, 'victim.txt');
    writeFileSync(victim, 'untouched');
    const staging = join(home, 'staging');
    mkdirSync(staging);
    symlinkSync('/etc/passwd', join(staging, 'passwd.json'));
    symlinkSync(victim, join(staging, 'victim.json'));
    assert.deepEqual(await call('fs.read_file', { path: '/etc/passwd' }), { err: 'forbidden path: /etc/passwd' });

    // The page cannot move it there; another program can.
    const { ok: dir } = await call('ota_cache_dir');
    assert.deepEqual(await call('fs.rename', { oldPath: staging, newPath: `${dir}/staging` }), {
      err: `forbidden path: ${dir}/staging`,
    });
    renameSync(staging, `${dir}/staging`);

    assert.deepEqual(await call('ota_file_exists', { path: `${dir}/staging/passwd.json` }), { ok: false });
    assert.deepEqual(await call('ota_read', { path: `${dir}/staging/passwd.json` }), {
      err: `Failed to read: ${leadsOut}`,
    });
    assert.deepEqual(await call('ota_save', { path: `${dir}/staging/victim.json`, content: '{}' }), {
      err: `Failed to save: ${leadsOut}`,
    });
    assert.deepEqual(
      await call('ota_download', { url: `${server.origin}/app.js`, destPath: `${dir}/staging/victim.json` }),
      { err: leadsOut },
    );
    assert.equal(readFileSync(victim, 'utf8'), 'untouched');
  });

  test('the file commands reach nothing in the OTA cache folder, nor move the folders that hold it', async () => {
    const { ok: dir } = await call('ota_cache_dir');
    assert.deepEqual(await call('ota_save', { path: `${dir}/active.json`, content: '{}' }), { ok: null });
    const bashrc = join(home, '.bashrc');
    writeFileSync(bashrc, 'untouched');
    const doorway = join(home, 'doorway');
    symlinkSync(dir, doorway);
    const appFolder = dirname(dir);

    const refused = [
      ['fs.read_file', { path: `${dir}/active.json` }, `${dir}/active.json`],
      ['fs.read_dir', { path: dir }, dir],
      ['fs.stat', { path: `${doorway}/active.json` }, `${doorway}/active.json`],
      ['fs.exists', { path: `${doorway}/active.json` }, `${doorway}/active.json`],
      ['fs.mkdir', { path: `${dir}/made` }, `${dir}/made`],
      ['fs.rename', { oldPath: bashrc, newPath: `${dir}/bashrc` }, `${dir}/bashrc`],
      ['fs.rename', { oldPath: `${dir}/active.json`, newPath: bashrc }, `${dir}/active.json`],
      ['fs.rename', { oldPath: appFolder, newPath: join(home, 'moved') }, appFolder],
      ['fs.rename', { oldPath: join(home, 'prepared'), newPath: appFolder }, appFolder],
    ];
    for (const [command, args, path] of refused) {
      assert.deepEqual(await call(command, args), { err: `forbidden path: ${path}` }, `${command} ${JSON.stringify(args)}`);
    }
    assert.equal(readFileSync(bashrc, 'utf8'), 'untouched');
    assert.equal(readFileSync(`${dir}/active.json`, 'utf8'), '{}');
    assert.equal(existsSync(`${dir}/made`), false);
    assert.deepEqual(await call('fs.exists', { path: appFolder }), { ok: true });
  });

  test('a rename of a link in the inbox moves the link and leaves its target in place', async () => {
    const target = join(home, 'target.pdf');
    writeFileSync(target, '%PDF-1.7');
    const inbox = join(home, 'inbox');
    const done = join(home, 'done');
    mkdirSync(inbox);
    mkdirSync(done);
    symlinkSync(target, join(inbox, 'link.pdf'));

    assert.deepEqual(await call('fs.rename', { oldPath: join(inbox, 'link.pdf'), newPath: join(done, 'link.pdf') }), {
      ok: null,
    });
    assert.ok(lstatSync(join(done, 'link.pdf')).isSymbolicLink());
    assert.equal(existsSync(join(inbox, 'link.pdf')), false);
    assert.equal(readFileSync(target, 'utf8'), '%PDF-1.7');
  });
});

test('the program starts and shows its page with a FIFO named active.json in the OTA cache folder', async () => {
  const profile = makeProfile();
  try {
    const ota = join(profile.dataHome, 'com.brindlewharf.invoices', 'ota');
    mkdirSync(ota, { recursive: true });
    execFileSync('mkfifo', [join(ota, 'active.json')]);
    const host = await startHost(profile);
    try {
      await waitFor(() => host.browser.$('input[type="email"]').isExisting(), 'the sign-in form');
      assert.equal(await host.browser.getTitle(), 'Brindlewharf Invoice Import');
      assert.deepEqual(await invokeInPage(host.browser, 'ota_file_exists', { path: `${ota}/active.json` }), {
        ok: true,
      });
      assert.deepEqual(await invokeInPage(host.browser, 'ota_read', { path: `${ota}/active.json` }), {
        err: 'Failed to read: not a regular file',
      });
    } finally {
      await host.stop();
    }
  } finally {
    profile.remove();
  }
});
