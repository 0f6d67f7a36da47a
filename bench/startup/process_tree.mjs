// What /proc tells about a program started under WebDriver and the processes it spawned.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';

const clockTicksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
// Read once, so that every start time shares the same rounding of this offset.
const bootEpochMs = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

function pids() {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
}

// The fields after the command name, which may itself hold blanks and parentheses.
function statFields(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

function parentOf(pid) {
  return Number(statFields(pid)[1]);
}

// The process running `binary` whose HOME is `home`: the profile tells apart runs of one program.
export function findProgram(binary, home) {
  const executable = realpathSync(binary);
  for (const pid of pids()) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== executable) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error(`no running ${binary} with HOME=${home}`);
}

// The process and all its descendants (for WebKit: its web and network processes).
export function processTree(root) {
  const children = new Map();
  for (const pid of pids()) {
    try {
      const parent = parentOf(pid);
      children.set(parent, [...(children.get(parent) ?? []), pid]);
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

// Wall-clock time of the process's start, in milliseconds since the epoch (clock-tick precision).
export function startedAtEpochMs(pid) {
  return bootEpochMs + (Number(statFields(pid)[19]) / clockTicksPerSecond) * 1000;
}

// Peak resident set size (VmHWM) in KiB.
export function peakRssKiB(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB$/m);
  if (!line) throw new Error(`no VmHWM for process ${pid}`);
  return Number(line[1]);
}
