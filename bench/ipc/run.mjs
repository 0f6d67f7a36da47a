// The page's command channel and byte transport through the real host, beside what the web view
// does on its own with the same bytes over loopback. Run under a display (see bench/README.md):
// node bench/ipc/run.mjs
import { once } from 'node:events';
import { createReadStream, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { makeProfile, startHost } from '../../tests/e2e/lib/host.mjs';
import { inPage } from '../lib/in_page.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { median } from '../lib/median.mjs';

// performance.now() in the web view ticks in whole milliseconds, so calls are timed in batches.
const callBatches = 100;
const callsPerBatch = 50;
const roundTripTargetMs = 0.3;

const runs = 5;
const fileSize = 50_000_000;
const fileRatioTarget = 1.0;
const uploadSize = 20_000_000;
const uploadRatioTarget = 0.8;
// A body read ends long before this many pieces; more means the end flag never came.
const maxBodyPieces = 100_000;

// A file server for the web view's fetch, reading the file from disk for each request as the host
// does, and an upload sink that answers the number of bytes it got.
async function startLoopbackServer(filePath) {
  const cors = { 'Access-Control-Allow-Origin': '*' };
  const server = createServer((request, response) => {
    if (request.method === 'GET' && request.url === '/file') {
      response.writeHead(200, { ...cors, 'Content-Type': 'application/octet-stream', 'Content-Length': fileSize });
      createReadStream(filePath).pipe(response);
    } else if (request.method === 'POST' && request.url === '/upload') {
      let received = 0;
      request.on('data', (chunk) => (received += chunk.length));
      request.on('end', () => {
        response.writeHead(200, { ...cors, 'Content-Type': 'text/plain' });
        response.end(String(received));
      });
    } else {
      response.writeHead(404, cors);
      response.end();
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

async function nativeRoundTrips(browser) {
  const { perCallMs } = await inPage(
    browser,
    async (batches, calls) => {
      const { invoke } = window.__BRINDLEWHARF_BRIDGE__;
      const perCallMs = [];
      for (let batch = 0; batch < batches; batch++) {
        const started = performance.now();
        for (let call = 0; call < calls; call++) await invoke('ota_native_version');
        perCallMs.push((performance.now() - started) / calls);
      }
      return { perCallMs };
    },
    callBatches,
    callsPerBatch,
  );
  return perCallMs;
}

async function readThroughHost(path) {
  const started = performance.now();
  const bytes = await window.__BRINDLEWHARF_BRIDGE__.invoke('fs.read_file', { path });
  return { ms: performance.now() - started, size: bytes.byteLength };
}

async function readThroughFetch(url) {
  const started = performance.now();
  const bytes = await (await fetch(url)).arrayBuffer();
  return { ms: performance.now() - started, size: bytes.byteLength };
}

// The body the page sends, made once so that making it is not timed.
function makeUploadBody(browser) {
  return browser.execute((size) => {
    const body = new Uint8Array(size);
    for (let i = 0; i < size; i++) body[i] = (i * 31) % 251;
    window.benchUploadBody = body;
  }, uploadSize);
}

// Create, send, then read the answer's body piece by piece: each piece ends in a flag byte, 1 at the end.
async function sendThroughHost(url, maxPieces) {
  const { invoke } = window.__BRINDLEWHARF_BRIDGE__;
  const started = performance.now();
  const rid = await invoke('http.fetch', {
    clientConfig: { method: 'POST', url, headers: [], data: window.benchUploadBody },
  });
  const head = await invoke('http.fetch_send', { rid });
  const decoder = new TextDecoder();
  let answer = '';
  for (let pieces = 0; ; pieces++) {
    if (pieces === maxPieces) throw new Error('the body never ended');
    const piece = new Uint8Array(await invoke('http.fetch_read_body', { rid: head.rid }));
    if (piece.length === 0) throw new Error('a body piece without its flag byte');
    answer += decoder.decode(piece.subarray(0, -1), { stream: true });
    if (piece[piece.length - 1] === 1) break;
  }
  return { ms: performance.now() - started, status: head.status, answer };
}

async function sendThroughFetch(url) {
  const started = performance.now();
  const response = await fetch(url, { method: 'POST', body: window.benchUploadBody });
  const answer = await response.text();
  return { ms: performance.now() - started, status: response.status, answer };
}

function megabytesPerSecond(bytes, ms) {
  return bytes / 1e6 / (ms / 1000);
}

// Runs each way `runs` times, alternating, and checks every result; the median MB/s of each.
async function compareRates(browser, size, ways, check) {
  const rates = ways.map(() => []);
  for (let run = 0; run < runs; run++) {
    for (const [index, way] of ways.entries()) {
      const result = await inPage(browser, way.script, ...way.args);
      check(result, way.name);
      rates[index].push(megabytesPerSecond(size, result.ms));
    }
  }
  return rates.map(median);
}

function report(label, figure, target, met) {
  console.log(`  ${label.padEnd(58)} ${figure.padStart(12)}   target ${target}: ${met ? 'met' : 'MISSED'}`);
}

const profile = makeProfile();
let session;
let loopback;
try {
  mkdirSync(profile.env.HOME, { recursive: true });
  const file = Buffer.alloc(fileSize);
  for (let i = 0; i < fileSize; i++) file[i] = (i * 7) % 253;
  const filePath = join(profile.env.HOME, 'bench-50mb.bin');
  writeFileSync(filePath, file);
  loopback = await startLoopbackServer(filePath);
  session = await startHost(profile, { env: loopbackOnlyEnv });
  const { browser } = session;
  console.log(
    `Command channel and byte transport of the host (${session.log.match(/^\[host\] (rendering: .*)$/m)?.[1]})`,
  );

  const perCallMs = await nativeRoundTrips(browser);
  const roundTrip = median(perCallMs);
  report(
    `ota_native_version round trip, median of ${callBatches} batches of ${callsPerBatch}`,
    `${roundTrip.toFixed(3)} ms`,
    `≤ ${roundTripTargetMs} ms`,
    roundTrip <= roundTripTargetMs,
  );

  const [hostRead, fetchRead] = await compareRates(
    browser,
    fileSize,
    [
      { name: 'fs.read_file', script: readThroughHost, args: [filePath] },
      { name: 'fetch', script: readThroughFetch, args: [`${loopback.url}/file`] },
    ],
    (result, name) => {
      if (result.size !== fileSize) throw new Error(`${name} read ${result.size} bytes of ${fileSize}`);
    },
  );
  console.log(`  ${fileSize / 1e6} MB file into the page as an ArrayBuffer, median of ${runs}:`);
  console.log(`    fs.read_file through the host      ${hostRead.toFixed(1).padStart(8)} MB/s`);
  console.log(`    the web view's fetch over loopback ${fetchRead.toFixed(1).padStart(8)} MB/s`);
  report(
    '  host / fetch',
    (hostRead / fetchRead).toFixed(3),
    `≥ ${fileRatioTarget.toFixed(2)}`,
    hostRead / fetchRead >= fileRatioTarget,
  );

  await makeUploadBody(browser);
  const uploadUrl = `${loopback.url}/upload`;
  const [hostSend, fetchSend] = await compareRates(
    browser,
    uploadSize,
    [
      { name: 'http.fetch', script: sendThroughHost, args: [uploadUrl, maxBodyPieces] },
      { name: 'fetch POST', script: sendThroughFetch, args: [uploadUrl] },
    ],
    (result, name) => {
      if (result.status !== 200 || result.answer !== String(uploadSize)) {
        throw new Error(`${name}: the server answered ${result.status} "${result.answer}"`);
      }
    },
  );
  console.log(`  ${uploadSize / 1e6} MB body to a loopback server, answer read to its end, median of ${runs}:`);
  console.log(`    http.fetch through the host        ${hostSend.toFixed(1).padStart(8)} MB/s`);
  console.log(`    the web view's fetch POST          ${fetchSend.toFixed(1).padStart(8)} MB/s`);
  report(
    '  host / fetch',
    (hostSend / fetchSend).toFixed(3),
    `≥ ${uploadRatioTarget.toFixed(2)}`,
    hostSend / fetchSend >= uploadRatioTarget,
  );
} finally {
  await session?.stop();
  loopback?.server.close();
  profile.remove();
}
