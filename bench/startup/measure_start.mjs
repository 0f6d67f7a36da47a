// One measured start of one program, run in a worker of its own: the shared WebDriver helper
// takes the program to start from BW_HOST_BINARY when it is loaded, which the worker's
// environment sets.
import { parentPort, workerData } from 'node:worker_threads';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeProfile, startHost, waitFor } from '../../tests/e2e/lib/host.mjs';
import { loopbackOnlyEnv } from '../lib/loopback_only.mjs';
import { findProgram, peakRssKiB, processTree, startedAtEpochMs } from './process_tree.mjs';

const firstPaintWaitMs = 30_000;
// Time after the first paint for the page's start-up work to settle before the peaks are read.
const settleMs = 2_000;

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
    return {
      navigationMs: page.navigationEpochMs - startedAtEpochMs(pid),
      startMs: page.navigationEpochMs + page.firstPaintMs - startedAtEpochMs(pid),
      programPeakKiB: peaks[0],
      treePeakKiB: peaks.reduce((sum, peak) => sum + peak, 0),
      processes: peaks.length,
      rendering: session.log.match(/^\[host\] rendering: (.*)$/m)?.[1] ?? 'not logged',
    };
  } finally {
    await session?.stop();
    profile.remove();
  }
}

parentPort.postMessage(await measure(workerData.binary));
