import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeProfile, startHost, waitFor } from '../lib/host.mjs';
import { startLoopbackServer } from '../lib/loopback_server.mjs';

const refusalLine = '[host] refused a download:';

// Starts a download the way a document can: `<a download>` of a blob or data address, or a
// navigation to an answer marked as an attachment.
function startDownload(route, name, attachmentUrl) {
  const link = document.createElement('a');
  if (route === 'attachment') {
    link.href = attachmentUrl;
  } else {
    link.download = name;
    link.href = route === 'blob' ? URL.createObjectURL(new Blob(['saved?'])) : 'data:text/plain,saved%3F';
  }
  document.body.append(link);
  link.click();
  link.remove();
}

// Every file or folder under `root` whose name holds `fragment`, partial and temporary files too.
function entriesNamed(root, fragment) {
  return readdirSync(root, { recursive: true }).filter((entry) => entry.includes(fragment));
}

describe('downloads', () => {
  let profile;
  let host;
  let server;
  let downloads;

  before(async () => {
    profile = makeProfile();
    downloads = join(profile.env.HOME, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    const temporary = join(profile.root, 'tmp');
    mkdirSync(temporary);
    server = await startLoopbackServer((request, response) => {
      const url = new URL(request.url, 'http://loopback');
      const name = url.searchParams.get('name');
      if (url.pathname === '/attachment') {
        response.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Disposition': `attachment; filename="${name}"` });
        response.end('saved?');
      } else if (url.pathname === '/frame') {
        // A document of another origin, which gets no bridge, starting the download itself.
        const route = url.searchParams.get('route');
        const script = `(${startDownload})(${JSON.stringify(route)}, ${JSON.stringify(name)}, '/attachment?name=${name}')`;
        response.writeHead(200, { 'Content-Type': 'text/html' });
        response.end(`<!doctype html><body><script>${script}</script></body>`);
      } else {
        response.writeHead(404).end();
      }
    });
    host = await startHost(profile, { env: { TMPDIR: temporary } });
  });

  after(async () => {
    await host?.stop();
    await server?.close();
    profile?.remove();
  });

  const refusals = () => host.log.split('\n').filter((line) => line.startsWith(refusalLine)).length;

  const what = {
    blob: '<a download> of a blob address',
    data: '<a download> of a data address',
    attachment: 'an answer marked as an attachment',
  };
  const cases = [
    { by: 'the page', route: 'blob' },
    { by: 'the page', route: 'data' },
    { by: 'the page', route: 'attachment' },
    { by: 'a frame of another origin', route: 'blob' },
    { by: 'a frame of another origin', route: 'data' },
    { by: 'a frame of another origin', route: 'attachment' },
  ];
  for (const [index, { by, route }] of cases.entries()) {
    test(`${by} saves no file through ${what[route]}`, async () => {
      const name = `bw-probe-${index}-${route}.txt`;
      const before = refusals();
      if (by === 'the page') {
        await host.browser.execute(startDownload, route, name, `${server.origin}/attachment?name=${name}`);
      } else {
        await host.browser.execute((src) => {
          const frame = document.createElement('iframe');
          frame.src = src;
          document.body.append(frame);
        }, `${server.origin}/frame?route=${route}&name=${name}`);
      }
      // Either the host reports its refusal or the engine saves the file somewhere in the profile.
      await waitFor(() => refusals() > before || entriesNamed(profile.root, name).length > 0, `the ${route} download`);
      assert.deepEqual(entriesNamed(profile.root, name), []);
      assert.equal(refusals(), before + 1);
      assert.deepEqual(readdirSync(downloads), []);
    });
  }

  test('no download has left a file behind by the end', () => {
    assert.deepEqual(entriesNamed(profile.root, 'bw-probe-'), []);
    assert.deepEqual(readdirSync(downloads), []);
  });
});
