// A long day of polling through the real host: the batches screen's load run over and over, each
// answer read as JSON by the page's own client over the HTTP facility, then raw byte answers read
// through the host bridge; the memory of the host and of its web process every 1,000 requests.
// Run under a display (see bench/README.md): node bench/soak/run.mjs [requests per phase]
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { withDevServerAndProfile } from '../../tests/e2e/lib/dev_server.mjs';
import { hostBinary, startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { pointAtStockServer, signIn, waitForText } from '../../tests/e2e/lib/page.mjs';
import { inPage } from '../lib/in_page.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { findProgram, processTree } from '../startup/process_tree.mjs';

const requestsPerPhase = Number(process.argv[2] ?? 20_000);
const step = 1_000;
// The slope is fitted after this many requests of a phase: caches, the JIT and the allocators'
// pools fill up first.
const warmUp = 5_000;
// Batches in the list, so that a JSON answer is about as long as a shop's list.
const seededBatches = 4;
// Answers read as bytes, in turn: one longer than the 8 KiB the web view reads of a scheme answer at a
// time, and a short one.
const byteAnswerSizes = [12_000, 900];

// A loopback server that answers every GET with `size` bytes of a fixed pattern.
async function startByteServer() {
  const bodies = new Map(byteAnswerSizes.map((size) => [size, Buffer.alloc(size, 0x5a)]));
  const server = createServer((request, response) => {
    const size = Number(new URL(request.url, 'http://127.0.0.1').searchParams.get('size'));
    const body = bodies.get(size) ?? Buffer.alloc(0);
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    response.end(body);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, url: `http://127.0.0.1:${server.address().port}/bytes` };
}

// Resident, proportional and private dirty memory of one process, in KiB.
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, 'm').exec(text)?.[1] ?? NaN);
  return {
    rss: field(status, 'VmRSS'),
    pss: field(rollup, 'Pss'),
    dirty: field(rollup, 'Private_Dirty'),
  };
}

function commandName(pid) {
  return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
}

// The host and its web process (WebKit names it in the first 15 characters of its command).
function findProcesses(home) {
  const host = findProgram(hostBinary, home);
  const web = processTree(host).filter((pid) => commandName(pid).startsWith('WebKitWebProces'));
  if (web.length !== 1) throw new Error(`expected one web process under the host, found ${web.length}`);
  return { host, web: web[0] };
}

// In the page: runs the batches screen's load `count` times one after the other, through its
// "Refresh" button, which starts the same load as the poll. A load is over when the client has
// parsed the list it got; the screen then draws it before the next one starts.
async function refreshTimes(count) {
  if (!window.soakWaiting) {
    const parse = JSON.parse;
    JSON.parse = function (text, reviver) {
      const value = parse(text, reviver);
      if (Array.isArray(value)) window.soakWaiting();
      return value;
    };
  }
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Refresh');
  if (!button) throw new Error('no Refresh button on the page');
  const drawn = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  for (let done = 0; done < count; done++) {
    const parsed = new Promise((resolve) => (window.soakWaiting = resolve));
    button.click();
    await parsed;
    await drawn();
  }
  return {
    shown: document.querySelectorAll('tbody tr').length,
    error: document.querySelector('.text-destructive')?.textContent ?? '',
  };
}

// In the page: `count` requests through the host bridge, each answer read to its end as bytes.
async function readBytesTimes(count, url, sizes) {
  const { invoke } = window.__BRINDLEWHARF_BRIDGE__;
  for (let done = 0; done < count; done++) {
    const size = sizes[done % sizes.length];
    const rid = await invoke('http.fetch', {
      clientConfig: { method: 'GET', url: `${url}?size=${size}`, headers: [], data: null },
    });
    const head = await invoke('http.fetch_send', { rid });
    let received = 0;
    for (;;) {
      const piece = new Uint8Array(await invoke('http.fetch_read_body', { rid: head.rid }));
      if (piece.length === 0) throw new Error('a body piece without its flag byte');
      if (piece[piece.length - 1] === 1) break;
      received += piece.length - 1;
    }
    if (head.status !== 200 || received !== size) {
      throw new Error(`got ${head.status} with ${received} of ${size} bytes`);
    }
  }
  return {};
}

const mib = (kib) => (kib / 1024).toFixed(1).padStart(7);

// Least-squares slope of `values` over `counts`, in KiB per 1,000 requests.
function slopePerThousand(counts, values) {
  const n = counts.length;
  const meanX = counts.reduce((a, b) => a + b, 0) / n;
  const meanY = values.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (counts[i] - meanX) * (values[i] - meanY);
    den += (counts[i] - meanX) ** 2;
  }
  return (num / den) * 1000;
}

// The garbage collector of the web process frees memory in bursts thousands of requests apart, so
// the readings rise and fall by tens of MiB. The lowest reading of each half of the rows, just after
// a collection, tells what stays: the slope between the two.
function troughSlopePerThousand(rows, value) {
  const half = Math.floor(rows.length / 2);
  const lowest = (part) => part.reduce((low, row) => (value(row) < value(low) ? row : low));
  const [first, second] = [lowest(rows.slice(0, half)), lowest(rows.slice(half))];
  return ((value(second) - value(first)) / (second.count - first.count)) * 1000;
}

async function runPhase(name, pids, batch) {
  console.log(`\n${name}: ${requestsPerPhase} requests; memory in MiB (RSS / PSS / private dirty)`);
  console.log(`  ${'requests'.padStart(8)}   ${'host'.padEnd(25)}   web process`);
  const rows = [];
  const record = (count) => {
    const row = { count, host: memoryOf(pids.host), web: memoryOf(pids.web) };
    rows.push(row);
    const triple = (m) => `${mib(m.rss)} ${mib(m.pss)} ${mib(m.dirty)}`;
    console.log(`  ${String(count).padStart(8)}   ${triple(row.host)}   ${triple(row.web)}`);
  };
  record(0);
  for (let count = step; count <= requestsPerPhase; count += step) {
    await batch(step);
    record(count);
  }
  const settled = rows.filter((row) => row.count >= warmUp);
  if (settled.length < 4) return;
  const counts = settled.map((row) => row.count);
  const fitted = (proc, field) => slopePerThousand(counts, settled.map((row) => row[proc][field]));
  const troughs = (proc, field) => troughSlopePerThousand(settled, (row) => row[proc][field]);
  const line = (slope, proc) =>
    ['rss', 'pss', 'dirty'].map((field) => slope(proc, field).toFixed(1).padStart(8)).join(' ');
  console.log(`  from ${warmUp} on, KiB per 1,000 requests (RSS / PSS / private dirty):`);
  console.log(`    host,        least-squares slope   ${line(fitted, 'host')}`);
  console.log(`    host,        slope of the troughs  ${line(troughs, 'host')}`);
  console.log(`    web process, least-squares slope   ${line(fitted, 'web')}`);
  console.log(`    web process, slope of the troughs  ${line(troughs, 'web')}`);
}

let bytes;
try {
  bytes = await startByteServer();
  await withDevServerAndProfile(async ({ server, profile }) => {
    for (let i = 0; i < seededBatches; i++) {
      const response = await fetch(`${server.origin}/__test/batch`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ lines: 20 }),
      });
      if (response.status !== 201) throw new Error(`seeding a batch answered ${response.status}`);
    }
    const session = await startHost(profile, { env: loopbackOnlyEnv });
    try {
      const { browser } = session;
      await pointAtStockServer(browser, server.origin);
      await signIn(browser, server.email, server.password);
      await waitForText(browser, 'Invoice batches');
      await waitFor(
        () => browser.execute((n) => document.querySelectorAll('tbody tr').length === n, seededBatches),
        'the seeded batches in the list',
      );
      // A thousand requests on a busy machine can take longer than WebDriver's 30 s for a script.
      await browser.setTimeout({ script: 600_000 });
      const pids = findProcesses(profile.env.HOME);
      console.log(
        `Soak of the HTTP facility through the page (${session.log.match(/^\[host\] (rendering: .*)$/m)?.[1]}), ` +
          `host ${pids.host}, web process ${pids.web}`,
      );
      await runPhase('Batches list loads, answers read as JSON by the page', pids, async (count) => {
        const result = await inPage(browser, refreshTimes, count);
        if (result.error || result.shown !== seededBatches) {
          throw new Error(`the list showed ${result.shown} batches and "${result.error}"`);
        }
      });
      await runPhase('Answers read as bytes through the host bridge', pids, (count) =>
        inPage(browser, readBytesTimes, count, bytes.url, byteAnswerSizes),
      );
    } finally {
      await session.stop();
    }
  });
} finally {
  bytes?.server.close();
}
