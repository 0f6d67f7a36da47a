import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  linkSync,
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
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

  // What the host and its web engine keep is the host's own, wherever the grants reach: the data
  // folder (the web view's storage, the page colour, the OTA cache folder), the engine's cache
  // folder and the configuration folder.
  test('the file commands reach nothing the host keeps, nor move the folders that hold it', async () => {
    const { ok: dir } = await call('ota_cache_dir');
    assert.deepEqual(await call('ota_save', { path: `${dir}/active.json`, content: '{}' }), { ok: null });
    const bashrc = join(home, '.bashrc');
    writeFileSync(bashrc, 'untouched');
    const doorway = join(home, 'doorway');
    symlinkSync(dir, doorway);
    const appFolder = dirname(dir);
    const colour = join(appFolder, 'page-background');
    await waitFor(() => existsSync(colour), 'the page colour stored');
    const colourBefore = readFileSync(colour, 'latin1');
    const storage = readdirSync(appFolder, { withFileTypes: true }).find((entry) => entry.isDirectory() && entry.name !== 'ota');
    assert.ok(storage, 'the web view keeps a folder of its own in the data folder');
    const cacheFolder = join(profile.root, 'cache', 'com.brindlewharf.invoices');
    const configFolder = join(profile.root, 'config', 'com.brindlewharf.invoices');

    // Renamed onto the page colour, each would have made the host write elsewhere: a link that leads
    // into the home from where it is but out of it from there, a hard link, a link to a name not
    // made yet.
    const victim = join(profile.root, 'victim.txt');
    writeFileSync(victim, 'untouched');
    mkdirSync(join(home, 'a', 'b', 'c'), { recursive: true });
    symlinkSync('../../../.bashrc', join(home, 'a', 'b', 'c', 'relative'));
    linkSync(victim, join(home, 'hard'));
    symlinkSync(join(profile.root, 'created'), join(home, 'dangling'));
    const outsideFolder = join(profile.root, 'elsewhere');
    mkdirSync(outsideFolder);
    symlinkSync(outsideFolder, join(home, 'storage-link'));
    mkdirSync(join(home, 'prepared'));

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
      ['fs.read_file', { path: colour }, colour],
      ['fs.rename', { oldPath: join(home, 'a', 'b', 'c', 'relative'), newPath: colour }, colour],
      ['fs.rename', { oldPath: join(home, 'hard'), newPath: colour }, colour],
      ['fs.rename', { oldPath: join(home, 'dangling'), newPath: colour }, colour],
      ['fs.rename', { oldPath: join(home, 'storage-link'), newPath: join(appFolder, storage.name) }, join(appFolder, storage.name)],
      ['fs.read_dir', { path: join(appFolder, storage.name) }, join(appFolder, storage.name)],
      ['fs.mkdir', { path: join(cacheFolder, 'made'), options: { recursive: true } }, join(cacheFolder, 'made')],
      ['fs.rename', { oldPath: join(home, 'prepared'), newPath: configFolder }, configFolder],
      ['fs.rename', { oldPath: join(profile.root, 'config'), newPath: join(home, 'moved') }, join(profile.root, 'config')],
      ['fs.rename', { oldPath: join(profile.root, 'data'), newPath: join(home, 'moved') }, join(profile.root, 'data')],
    ];
    for (const [command, args, path] of refused) {
      assert.deepEqual(await call(command, args), { err: `forbidden path: ${path}` }, `${command} ${JSON.stringify(args)}`);
    }
    assert.equal(readFileSync(bashrc, 'utf8'), 'untouched');
    assert.equal(readFileSync(`${dir}/active.json`, 'utf8'), '{}');
    assert.equal(existsSync(`${dir}/made`), false);
    assert.deepEqual(await call('fs.exists', { path: dirname(appFolder) }), { ok: true });
    assert.equal(readFileSync(colour, 'latin1'), colourBefore);
    assert.ok(lstatSync(join(appFolder, storage.name)).isDirectory());
    assert.equal(readFileSync(victim, 'utf8'), 'untouched');
    assert.deepEqual(readdirSync(outsideFolder), []);
    assert.equal(existsSync(join(cacheFolder, 'made')), false);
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

// However a link got there, the host replaces it with its own file and writes nothing through it.
test('the program stores its page colour in place of a link and creates nothing where it leads', async () => {
  const profile = makeProfile();
  try {
    const colour = join(profile.dataHome, 'com.brindlewharf.invoices', 'page-background');
    mkdirSync(dirname(colour), { recursive: true });
    const created = join(profile.root, 'created-outside');
    symlinkSync(created, colour);
    const host = await startHost(profile);
    try {
      await waitFor(() => !lstatSync(colour).isSymbolicLink(), 'the colour stored in place of the link');
      assert.equal(readFileSync(colour, 'latin1'), '#09090b');
      assert.equal(existsSync(created), false);
    } finally {
      await host.stop();
    }
  } finally {
    profile.remove();
  }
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
