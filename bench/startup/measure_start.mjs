// One measured start of one program, run in a worker of its own: the shared WebDriver helper
// takes the program to start from BW_HOST_BINARY when it is loaded, which the worker's
// environment sets.
import { parentPort, workerData } from 'node:worker_threads';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeProfile, startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { median } from '../lib/median.mjs';
import { findProgram, peakRssKiB, processTree, startedAtEpochMs } from './process_tree.mjs';

const firstPaintWaitMs = 30_000;
// Time after the first paint for the page's start-up work to settle before the peaks are read.
const settleMs = 2_000;
// Reloads of the shown page after the peaks are read; each starts this long after the previous
// first paint, once the page's own start-up work is done.
const reloads = 5;
const reloadSettleMs = 1_000;

// Reloads the page and returns the new document's first contentful paint, counted from the
// reload's start (the new document's time origin).
async function reloadFirstPaintMs(browser) {
  await browser.execute(() => {
    window.__benchReloading = true;
    location.reload();
  });
  return waitFor(
    () =>
      browser.execute(() => {
        if (window.__benchReloading) return null;
        return performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null;
      }),
    'the first contentful paint after a reload',
    firstPaintWaitMs,
  );
}

async function measure(binary) {
  const profile = makeProfile();
  let session;
  try {
    session = await startHost(profile, { env: loopbackOnlyEnv });
    const pid = findProgram(binary, profile.env.HOME);
    const page = await waitFor(
      () =>
        session.browser.execute(() => {
          const paint = performance.getEntriesByName('first-contentful-paint')[0];
          return paint ? { navigationEpochMs: performance.timeOrigin, firstPaintMs: paint.startTime } : null;
        }),
      'the first contentful paint',
      firstPaintWaitMs,
    );
    await sleep(settleMs);
    const peaks = processTree(pid).map(peakRssKiB);
    const reloadPaints = [];
    for (let i = 0; i < reloads; i++) {
      reloadPaints.push(await reloadFirstPaintMs(session.browser));
      await sleep(reloadSettleMs);
    }
    return {
      navigationMs: page.navigationEpochMs - startedAtEpochMs(pid),
      startMs: page.navigationEpochMs + page.firstPaintMs - startedAtEpochMs(pid),
      programPeakKiB: peaks[0],
      treePeakKiB: peaks.reduce((sum, peak) => sum + peak, 0),
      processes: peaks.length,
      reloadMs: median(reloadPaints),
      rendering: session.log.match(/^\[host\] rendering: (.*)$/m)?.[1] ?? 'not logged',
    };
  } finally {
    await session?.stop();
    profile.remove();
  }
}

parentPort.postMessage(await measure(workerData.binary));
