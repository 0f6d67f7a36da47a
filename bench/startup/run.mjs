// Start-up time and peak memory of the host beside a bare WebKitGTK program that shows the same
// page. Run under a display (see bench/README.md): node bench/startup/run.mjs
import { Worker } from 'node:worker_threads';
import { dirname, join } from 'node:path';
import { hostBinary } from '../../tests/e2e/lib/host.mjs';
import { median } from '../lib/median.mjs';

const warmUpRounds = 1;
const measuredRounds = 11;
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
const ms = (value) => `${value.toFixed(0)} ms`;

console.log(
  `Start-up and peak memory: ${warmUpRounds} warm-up round, then ${measuredRounds} measured rounds, programs alternating`,
);
const runs = new Map(programs.map((program) => [program.name, []]));
for (let round = 0; round < warmUpRounds + measuredRounds; round++) {
  const label = round < warmUpRounds ? 'warm-up' : `run ${round - warmUpRounds + 1}`;
  for (const program of programs) {
    const run = await measureStart(program.binary);
    console.log(
      `  ${label.padEnd(8)} ${program.name.padEnd(8)} navigation ${ms(run.navigationMs).padStart(8)}` +
        `   first paint ${ms(run.startMs).padStart(8)}   reload ${ms(run.reloadMs).padStart(6)}` +
        `   program peak ${mib(run.programPeakKiB).padStart(10)}   ${run.processes} processes ${mib(run.treePeakKiB).padStart(10)}`,
    );
    if (round >= warmUpRounds) runs.get(program.name).push(run);
  }
}

const medianOf = (name, figure) => median(runs.get(name).map((run) => run[figure]));
const renderingOf = (name) => [...new Set(runs.get(name).map((run) => run.rendering))].join(' / ');

// One figure of both programs and its ratio, checked against the target when it has one.
function printRow(label, figure, format, target) {
  const [host, minimal] = programs.map(({ name }) => medianOf(name, figure));
  const ratio = host / minimal;
  const verdict = target === undefined ? '' : ` (target ≤ ${target.toFixed(2)}: ${ratio <= target ? 'met' : 'MISSED'})`;
  console.log(
    `  ${label.padEnd(30)} ${format(host).padStart(10)} ${format(minimal).padStart(10)}   ${ratio.toFixed(3)}${verdict}`,
  );
}

console.log('');
for (const { name } of programs) console.log(`Rendering, ${name}: ${renderingOf(name)}`);
console.log(
  `Environment: WEBKIT_DISABLE_COMPOSITING_MODE=${process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? '(unset)'}` +
    ` WEBKIT_DISABLE_DMABUF_RENDERER=${process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '(unset)'}`,
);
console.log('');
console.log(
  `  ${`Medians of ${measuredRounds} runs`.padEnd(30)} ${'host'.padStart(10)} ${'minimal'.padStart(10)}   host / minimal`,
);
printRow('process start → navigation', 'navigationMs', ms);
printRow('process start → first paint', 'startMs', ms, startRatioTarget);
printRow('reload → first paint', 'reloadMs', ms);
printRow('peak RSS, program process', 'programPeakKiB', mib, rssRatioTarget);
printRow('peak RSS, process tree', 'treePeakKiB', mib);
