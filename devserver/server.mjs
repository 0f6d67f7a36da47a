#!/usr/bin/env node
// Development stock server. Usage: node devserver/server.mjs [--port 5100] [--token-lifetime 300]
// The first line of output is the port it listens on (useful with --port 0).
import { randomBytes } from 'node:crypto';
import { parseArgs } from 'node:util';
import { createDevServer } from './lib/app.mjs';
import { DEMO_EMAIL } from './lib/seed.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '5100' },
    'token-lifetime': { type: 'string', default: '300' },
  },
});

const port = Number(values.port);
const accessTokenLifetimeSeconds = Number(values['token-lifetime']);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('--port must be a port number (0 picks a free one).');
  process.exit(2);
}
if (!Number.isInteger(accessTokenLifetimeSeconds) || accessTokenLifetimeSeconds < 1) {
  console.error('--token-lifetime must be a whole number of seconds.');
  process.exit(2);
}

// A fresh password each start, so no fixed credential ever opens the server.
const password = randomBytes(9).toString('base64url');
const devServer = createDevServer({ password, accessTokenLifetimeSeconds });
const actualPort = await devServer.listen(port);

console.log(String(actualPort));
console.log(`Dev stock server on http://127.0.0.1:${actualPort} (access tokens last ${accessTokenLifetimeSeconds} s)`);
console.log(`Demo user: ${DEMO_EMAIL} password: ${password}`);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => devServer.close().then(() => process.exit(0)));
}
