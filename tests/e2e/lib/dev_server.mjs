// Starts the development stock server on a free loopback port for one test file.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join, resolve } from 'node:path';

const serverScript = join(resolve(import.meta.dirname, '../../..'), 'devserver/server.mjs');

export async function startDevServer({ tokenLifetimeSeconds = 300 } = {}) {
  const child = spawn(process.execPath, [serverScript, '--port', '0', '--token-lifetime', String(tokenLifetimeSeconds)], {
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
    // The requests seen so far with that method and path.
    async requests(method, path) {
      const query = new URLSearchParams({ method, path });
      return (await fetch(`${origin}/__test/requests?${query}`)).json();
    },
    stop() {
      child.kill('SIGTERM');
      return new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    },
  };
}
