// What an idle host and one with network calls that are never answered cost: wake-ups while
// idle, descriptors over page reloads, and threads, descriptors and memory with many calls
// waiting. Run under a display (see bench/README.md): node bench/idle/run.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { hostBinary, makeProfile, startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { findProgram } from '../startup/process_tree.mjs';
import { inPage } from '../lib/in_page.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';

const idleSeconds = 10;
// The page's own update check runs 5 s after it starts; the idle window begins after it.
const settleSeconds = 8;
const reloads = 30;
const waitingCalls = 1100;
const idleWakeUpTarget = 13;

// Accepts every connection and never answers, holding the sockets until it closes.
async function startSilentServer() {
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    // Read and drop the request, so that the client's closing is seen.
    socket.resume();
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}/ota-latest.json`,
    open: () => sockets.size,
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}

function threadsOf(pid) {
  return readdirSync(`/proc/${pid}/task`).map((tid) => {
    const status = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
    const count = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)$`, 'm'))[1]);
    const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
    // A thread that sleeps and is woken gives up the processor once: a voluntary switch. Being
    // preempted on a busy machine is no wake-up, so involuntary ones are left out.
    return { tid, name: Number(tid) === pid ? `${name} (main)` : name, switches: count('voluntary_ctxt_switches') };
  });
}

const descriptorsOf = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const rssKiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB$/m)[1]);
const pause = (seconds) => new Promise((r) => setTimeout(r, seconds * 1000));
const bridgeReady = (browser) =>
  waitFor(() => browser.execute(() => Boolean(window.__BRINDLEWHARF_BRIDGE__)), 'the page after a reload');

// Starts `count` OTA fetches from the page without waiting for them; the page counts refusals.
function fireFetches(browser, url, count) {
  return browser.execute(
    (target, calls) => {
      window.__benchRefused = window.__benchRefused ?? {};
      for (let i = 0; i < calls; i++) {
        window.__BRINDLEWHARF_BRIDGE__.invoke('ota_fetch_text', { url: target }).catch((text) => {
          window.__benchRefused[text] = (window.__benchRefused[text] ?? 0) + 1;
        });
      }
    },
    url,
    count,
  );
}

const profile = makeProfile();
const silent = await startSilentServer();
const host = await startHost(profile, { env: loopbackOnlyEnv });
try {
  const pid = findProgram(hostBinary, profile.env.HOME);
  await bridgeReady(host.browser);
  await pause(settleSeconds);

  const before = new Map(threadsOf(pid).map((thread) => [thread.tid, thread]));
  await pause(idleSeconds);
  const after = threadsOf(pid);
  let wakeUps = 0;
  console.log(`Wake-ups of the idle host in ${idleSeconds} s, by thread:`);
  for (const thread of after) {
    const woken = thread.switches - (before.get(thread.tid)?.switches ?? 0);
    wakeUps += woken;
    if (woken > 0) console.log(`  ${thread.name.padEnd(24)} ${String(woken).padStart(5)}`);
  }
  const verdict = wakeUps <= idleWakeUpTarget ? 'met' : 'MISSED';
  console.log(`  ${'total'.padEnd(24)} ${String(wakeUps).padStart(5)} (target ≤ ${idleWakeUpTarget}: ${verdict})`);

  console.log(`\nDescriptors of the host over ${reloads} reloads, each page leaving one OTA fetch unanswered:`);
  const descriptorsBefore = descriptorsOf(pid);
  for (let i = 0; i < reloads; i++) {
    await fireFetches(host.browser, silent.url, 1);
    await waitFor(() => silent.open() > 0, 'the fetch to arrive');
    await host.browser.refresh();
    await bridgeReady(host.browser);
  }
  // A host that keeps them is measured as it is.
  await waitFor(() => silent.open() === 0, 'the fetches of replaced pages to end', 10_000).catch(() => {});
  console.log(`  ${descriptorsBefore} before, ${descriptorsOf(pid)} after; connections still open: ${silent.open()}`);

  console.log(`\n${waitingCalls} OTA fetches to a server that never answers:`);
  const threadsBefore = threadsOf(pid).length;
  const rssBefore = rssKiB(pid);
  await fireFetches(host.browser, silent.url, waitingCalls);
  const refused = await waitFor(async () => {
    const counts = await host.browser.execute(() => window.__benchRefused ?? {});
    const total = Object.values(counts).reduce((sum, n) => sum + n, 0);
    return total + silent.open() === waitingCalls && counts;
  }, 'every call to be refused or waiting');
  for (const [text, count] of Object.entries(refused)) console.log(`  refused ${count}: "${text}"`);
  console.log(`  waiting: ${silent.open()} connections`);
  console.log(`  threads ${threadsBefore} → ${threadsOf(pid).length}`);
  console.log(`  descriptors ${descriptorsOf(pid)}`);
  console.log(`  RSS ${(rssBefore / 1024).toFixed(1)} MiB → ${(rssKiB(pid) / 1024).toFixed(1)} MiB`);
  const tokens = await inPage(
    host.browser,
    'async () => ({ answer: await window.__BRINDLEWHARF_BRIDGE__.invoke("session_tokens_load", {}) })',
  );
  console.log(`  session_tokens_load answered ${JSON.stringify(tokens.answer)}; host running: ${host.programRunning()}`);
} finally {
  await host.stop();
  await silent.close();
  profile.remove();
}
