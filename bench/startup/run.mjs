// Start-up time and peak memory of the host beside a bare WebKitGTK program that shows the same
// page. Run under a display (see bench/README.md): node bench/startup/run.mjs
import { Worker } from 'node:worker_threads';
import { dirname, join } from 'node:path';
import { hostBinary } from '../../tests/e2e/lib/host.mjs';
import { median } from '../lib/median.mjs';

const warmUpRounds = 1;
const measuredRounds = 7;
const startRatioTarget = 1.1;
const rssRatioTarget = 1.1;

const programs = [
  { name: 'host', binary: hostBinary },
  { name: 'minimal', binary: join(dirname(hostBinary), 'bench/bw_bench_minimal_webview') },
];

function measureStart(binary) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./measure_start.mjs', import.meta.url), {
      workerData: { binary },
      env: { ...process.env, BW_HOST_BINARY: binary },
    });
    let result;
    worker.once('message', (message) => (result = message));
    worker.once('error', reject);
    worker.once('exit', (code) =>
      result ? resolve(result) : reject(new Error(`measuring ${binary} ended with ${code}`)),
    );
  });
}

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const verdict = (ratio, target) =>
  `${ratio.toFixed(3)} (target ≤ ${target.toFixed(2)}: ${ratio <= target ? 'met' : 'MISSED'})`;

console.log(
  `Start-up and peak memory: ${warmUpRounds} warm-up round, then ${measuredRounds} measured rounds, programs alternating`,
);
const runs = new Map(programs.map((program) => [program.name, []]));
for (let round = 0; round < warmUpRounds + measuredRounds; round++) {
  const label = round < warmUpRounds ? 'warm-up' : `run ${round - warmUpRounds + 1}`;
  for (const program of programs) {
    const run = await measureStart(program.binary);
    console.log(
      `  ${label.padEnd(8)} ${program.name.padEnd(8)} first paint ${run.startMs.toFixed(0).padStart(5)} ms` +
        `   program peak ${mib(run.programPeakKiB).padStart(10)}   ${run.processes} processes ${mib(run.treePeakKiB).padStart(10)}`,
    );
    if (round >= warmUpRounds) runs.get(program.name).push(run);
  }
}

const figures = Object.fromEntries(
  programs.map(({ name }) => {
    const list = runs.get(name);
    return [
      name,
      {
        startMs: median(list.map((run) => run.startMs)),
        programPeakKiB: median(list.map((run) => run.programPeakKiB)),
        treePeakKiB: median(list.map((run) => run.treePeakKiB)),
        rendering: [...new Set(list.map((run) => run.rendering))].join(' / '),
      },
    ];
  }),
);
const { host, minimal } = figures;

console.log('');
console.log(`Rendering, host:    ${host.rendering}`);
console.log(`Rendering, minimal: ${minimal.rendering}`);
console.log(
  `Environment: WEBKIT_DISABLE_COMPOSITING_MODE=${process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? '(unset)'}` +
    ` WEBKIT_DISABLE_DMABUF_RENDERER=${process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '(unset)'}`,
);
console.log('');
console.log(`Medians of ${measuredRounds} runs            host      minimal   host / minimal`);
console.log(
  `  process start → first paint  ${`${host.startMs.toFixed(0)} ms`.padStart(10)} ${`${minimal.startMs.toFixed(0)} ms`.padStart(10)}   ` +
    verdict(host.startMs / minimal.startMs, startRatioTarget),
);
console.log(
  `  peak RSS, program process    ${mib(host.programPeakKiB).padStart(10)} ${mib(minimal.programPeakKiB).padStart(10)}   ` +
    verdict(host.programPeakKiB / minimal.programPeakKiB, rssRatioTarget),
);
console.log(
  `  peak RSS, process tree       ${mib(host.treePeakKiB).padStart(10)} ${mib(minimal.treePeakKiB).padStart(10)}   ` +
    `${(host.treePeakKiB / minimal.treePeakKiB).toFixed(3)}`,
);
