// The development stock server on a free loopback port, started for one test and stopped after it.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join, resolve } from 'node:path';
import { makeProfile } from './host.mjs';

const serverScript = join(resolve(import.meta.dirname, '../../..'), 'devserver/server.mjs');

async function startDevServer() {
  const child = spawn(process.execPath, [serverScript, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const head = [];
  for await (const line of lines) {
    head.push(line);
    if (head.length === 3) break;
  }
  const [port] = head;
  const [, email, password] = /^Demo user: (\S+) password: (\S+)$/.exec(head[2]);
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    email,
    password,
    // Signs the demo user in from the test itself: the tokens the server issued.
    async login() {
      const response = await fetch(`${origin}/api/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email, password }),
      });
      if (!response.ok) throw new Error(`sign-in answered ${response.status}`);
      return response.json();
    },
    // Makes the server answer the next requests of a path as the rule says (status, delay).
    async force(rule) {
      const response = await fetch(`${origin}/__test/force`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(rule),
      });
      if (!response.ok) throw new Error(`forcing ${rule.path} answered ${response.status}`);
    },
    // The requests seen so far with that method and path.
    async requests(method, path) {
      const query = new URLSearchParams({ method, path });
      return (await fetch(`${origin}/__test/requests?${query}`)).json();
    },
    // Waits until `count` requests with that method and path have been seen; hands them back.
    async requestsSeen(method, path, count) {
      const query = new URLSearchParams({ method, path, count: String(count), timeoutMs: '60000' });
      const response = await fetch(`${origin}/__test/requests?${query}`);
      if (!response.ok) throw new Error(`${count} requests ${method} ${path} not seen in time`);
      return response.json();
    },
    stop() {
      child.kill('SIGTERM');
      return new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    },
  };
}

// Runs `work` with a development server and a fresh profile, and stops and removes both after it.
export async function withDevServerAndProfile(work) {
  const server = await startDevServer();
  const profile = makeProfile();
  try {
    return await work({ server, profile });
  } finally {
    await server.stop();
    profile.remove();
  }
}
