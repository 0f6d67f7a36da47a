// Control for end-to-end tests: forced answers, the log of requests seen and waiting on it.
import { setTimeout as delay } from 'node:timers/promises';
import { HttpError } from './http.mjs';

const MAX_WAIT_MS = 60_000;

const matches = (filter) => (entry) =>
  (!filter.method || entry.method === filter.method.toUpperCase()) && (!filter.path || entry.path === filter.path);

export function createTestControl() {
  let forces = [];
  let log = [];
  const waiters = new Set();
  let lifetime = new AbortController(); // aborted on reset and close, so pending delays end

  function addForce(body) {
    if (typeof body.path !== 'string' || !body.path.startsWith('/')) throw new HttpError(400, 'path must start with "/".');
    const count = body.count ?? 1;
    const status = body.status ?? null;
    const delayMs = body.delayMs ?? 0;
    if (!Number.isInteger(count) || count < 1) throw new HttpError(400, 'count must be a positive integer.');
    if (status !== null && (!Number.isInteger(status) || status < 200 || status > 599)) {
      throw new HttpError(400, 'status must be an HTTP status code.');
    }
    if (!Number.isInteger(delayMs) || delayMs < 0 || delayMs > MAX_WAIT_MS) throw new HttpError(400, 'delayMs is out of range.');
    if (status === null && delayMs === 0) throw new HttpError(400, 'Give a status, a delay or both.');
    forces.push({
      method: body.method?.toUpperCase() ?? null,
      path: body.path,
      remaining: count,
      status,
      message: typeof body.message === 'string' ? body.message : null,
      delayMs,
    });
  }

  // Takes one use of the first force that fits the request, if any.
  function takeForce(method, path) {
    const force = forces.find((f) => f.path === path && (!f.method || f.method === method));
    if (!force) return null;
    force.remaining -= 1;
    if (force.remaining === 0) forces = forces.filter((f) => f !== force);
    return force;
  }

  async function waitForDelay(force) {
    if (force.delayMs > 0) await delay(force.delayMs, undefined, { signal: lifetime.signal });
  }

  function record(entry) {
    const seen = { seq: log.length + 1, time: new Date().toISOString(), status: null, ...entry };
    log.push(seen);
    for (const waiter of waiters) waiter.check();
    return seen;
  }

  function list(filter) {
    return log.filter(matches(filter));
  }

  // Resolves with the matching requests once `count` of them were seen, or with null after `timeoutMs`.
  function waitFor(filter, count, timeoutMs) {
    return new Promise((resolve) => {
      const waiter = {
        check() {
          const found = list(filter);
          if (found.length >= count) finish(found);
        },
        finish,
      };
      const timer = setTimeout(() => finish(null), Math.min(timeoutMs, MAX_WAIT_MS));
      function finish(result) {
        clearTimeout(timer);
        waiters.delete(waiter);
        resolve(result);
      }
      waiters.add(waiter);
      waiter.check();
    });
  }

  function reset() {
    lifetime.abort();
    lifetime = new AbortController();
    forces = [];
    log = [];
  }

  function close() {
    lifetime.abort();
    for (const waiter of [...waiters]) waiter.finish(null);
  }

  return { addForce, takeForce, waitForDelay, record, list, waitFor, reset, close };
}
