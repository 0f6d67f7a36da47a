// Main flows of the development stock server, run against the real command line entry.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { after, before, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { createTokenIssuer } from './lib/tokens.mjs';

const PDF = new Uint8Array(Buffer.from('%PDF-1.4\n% test invoice\n'));
let child;
let base;
let password;

before(async () => {
  child = spawn(process.execPath, [fileURLToPath(new URL('./server.mjs', import.meta.url)), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const output = [];
  for await (const line of lines) {
    output.push(line);
    if (output.length === 3) break;
  }
  assert.match(output[0], /^\d+$/);
  base = `http://127.0.0.1:${output[0]}`;
  password = /password: (\S+)$/.exec(output[2])[1];
});

after(async () => {
  child.kill('SIGTERM');
  await once(child, 'exit');
});

beforeEach(() => call('POST', '/__test/reset'));

async function call(method, path, { body, token, form } = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(base + path, { method, headers, body: form ?? (body === undefined ? undefined : JSON.stringify(body)) });
  const text = await res.text();
  return { status: res.status, statusText: res.statusText, json: text ? JSON.parse(text) : null };
}

async function signIn() {
  const res = await call('POST', '/api/auth/login', { body: { email: 'demo@brindlewharf.test', password } });
  assert.equal(res.status, 200);
  return res.json;
}

const decodeClaims = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));

function pdfForm(name, bytes = PDF) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'application/pdf' }), name);
  return form;
}

async function uploadAndExtract(token, name) {
  const uploaded = await call('POST', '/api/invoice-imports', { token, form: pdfForm(name) });
  assert.equal(uploaded.status, 201);
  assert.equal(uploaded.json.status, 'Uploaded');
  const seen = [];
  let batch;
  do {
    batch = (await call('GET', `/api/invoice-imports/${uploaded.json.id}`, { token })).json;
    seen.push(batch.status);
  } while (batch.status === 'Extracting' && seen.length < 10);
  return { batch, seen };
}

describe('session', () => {
  test('signs in with the printed password and issues readable claims', async () => {
    const wrong = await call('POST', '/api/auth/login', { body: { email: 'demo@brindlewharf.test', password: 'nope' } });
    assert.deepEqual([wrong.status, wrong.json.message], [401, 'Invalid email or password.']);

    const session = await signIn();
    assert.equal(session.user.email, 'demo@brindlewharf.test');
    const claims = decodeClaims(session.accessToken);
    assert.equal(claims.given_name, 'Zoë');
    assert.equal(claims.sub, session.user.id);
    assert.equal(new Date(claims.exp * 1000).toISOString(), session.expiresAt);
  });

  test('requires a valid bearer token outside the auth endpoints', async () => {
    const session = await signIn();
    assert.equal((await call('GET', '/api/invoice-imports')).status, 401);
    assert.equal((await call('GET', '/api/invoice-imports', { token: `${session.accessToken}x` })).status, 401);
    assert.equal((await call('GET', '/api/invoice-imports', { token: session.accessToken })).status, 200);
  });

  test('refresh rotates the refresh token and revoke ends the session', async () => {
    const session = await signIn();
    const renewed = await call('POST', '/api/auth/refresh', { body: { refreshToken: session.refreshToken } });
    assert.equal(renewed.status, 200);
    assert.equal((await call('POST', '/api/auth/refresh', { body: { refreshToken: session.refreshToken } })).status, 401);

    assert.equal((await call('POST', '/api/auth/revoke', { body: { refreshToken: renewed.json.refreshToken } })).status, 204);
    assert.equal((await call('POST', '/api/auth/refresh', { body: { refreshToken: renewed.json.refreshToken } })).status, 401);
  });

  test('an access token past its expiry is refused', () => {
    let clock = Date.parse('2026-01-01T00:00:00Z');
    const issuer = createTokenIssuer({ accessTokenLifetimeSeconds: 60, now: () => clock });
    const { token } = issuer.issueAccessToken({ id: 'u', email: 'e', firstName: 'f', lastName: 'l', role: 'r', locationId: 'l' });
    assert.ok(issuer.verifyAccessToken(token).claims);
    clock += 60_000;
    assert.deepEqual(issuer.verifyAccessToken(token), { error: 'expired' });
  });
});

describe('invoice imports', () => {
  test('an upload is extracted over a few reads into lines of every status', async () => {
    const { accessToken: token } = await signIn();
    const { batch, seen } = await uploadAndExtract(token, 'scan 01.pdf');
    assert.deepEqual(seen, ['Extracting', 'Extracting', 'Reviewing']);
    assert.equal(batch.sourceFileName, 'scan 01.pdf');
    assert.equal(batch.supplierSlug, 'harbour-foods');
    assert.deepEqual(new Set(batch.lines.map((l) => l.matchStatus)), new Set(['Matched', 'Resolved', 'Exception', 'Skipped']));
    assert.equal(batch.exceptionCount, batch.lines.filter((l) => l.matchStatus === 'Exception').length);

    const list = await call('GET', '/api/invoice-imports', { token });
    assert.deepEqual(list.json.map((b) => b.id), [batch.id]);
    assert.equal(list.json[0].lines, undefined);
  });

  test('a file that is not a PDF fails extraction with a reason', async () => {
    const { accessToken: token } = await signIn();
    const uploaded = await call('POST', '/api/invoice-imports', { token, form: pdfForm('notes.pdf', new TextEncoder().encode('hello')) });
    let batch = uploaded.json;
    while (batch.status !== 'ExtractionFailed') batch = (await call('GET', `/api/invoice-imports/${batch.id}`, { token })).json;
    assert.equal(batch.extractionError, 'The file is not a readable PDF document.');
  });

  test('resolutions, commit and cancel follow the review rules', async () => {
    const { accessToken: token } = await signIn();
    const { batch } = await uploadAndExtract(token, 'invoice.pdf');
    const path = `/api/invoice-imports/${batch.id}`;
    const exceptions = batch.lines.filter((l) => l.matchStatus === 'Exception');

    const blocked = await call('POST', `${path}/commit`, { token });
    assert.deepEqual([blocked.status, blocked.json.message], [409, 'Resolve every exception line before committing.']);

    const suggested = exceptions.find((l) => l.suggestedSupplierOfferId === 'offer-hf-105');
    const accepted = await call('POST', `${path}/lines/${suggested.id}/resolve`, {
      token,
      body: { action: 'match-offer', supplierOfferId: suggested.suggestedSupplierOfferId, unitsPerPack: 6, quantityPacks: null },
    });
    const acceptedLine = accepted.json.lines.find((l) => l.id === suggested.id);
    assert.deepEqual([acceptedLine.matchStatus, acceptedLine.resolvedProductId, acceptedLine.resolvedUnitsPerPack], ['Resolved', 'prod-coffee', 6]);

    const created = await call('POST', `${path}/lines/${exceptions[2].id}/resolve`, {
      token,
      body: { action: 'create-product', sellPrice: 2.2, unitsPerPack: 6, quantityPacks: 1 },
    });
    assert.equal(created.json.lines.find((l) => l.id === exceptions[2].id).matchType, 'ManualCreateFromLine');

    const invalid = await call('POST', `${path}/lines/${exceptions[1].id}/resolve`, { token, body: { action: 'create-product' } });
    assert.deepEqual([invalid.status, invalid.json.message], [400, 'A sell price is required.']);
    for (const line of exceptions.slice(1).filter((l) => l !== exceptions[2])) {
      assert.equal((await call('POST', `${path}/lines/${line.id}/resolve`, { token, body: { action: 'skip' } })).status, 200);
    }

    const committed = await call('POST', `${path}/commit`, { token });
    assert.equal(committed.json.status, 'Applying');
    const applied = (await call('GET', path, { token })).json;
    assert.equal(applied.status, 'Applied');
    assert.ok(applied.lines.find((l) => l.id === exceptions[2].id).resultProductId);
    assert.equal((await call('POST', `${path}/cancel`, { token })).status, 409);
  });

  test('a clean invoice has no exception lines and can be committed at once', async () => {
    const { accessToken: token } = await signIn();
    const { batch } = await uploadAndExtract(token, 'clean-invoice.pdf');
    assert.equal(batch.exceptionCount, 0);
    assert.equal((await call('POST', `/api/invoice-imports/${batch.id}/commit`, { token })).json.status, 'Applying');
  });

  test('the catalogue search matches code, name or barcode', async () => {
    const { accessToken: token } = await signIn();
    const { batch } = await uploadAndExtract(token, 'invoice.pdf');
    const search = async (query) => (await call('GET', `/api/invoice-imports/${batch.id}/offers${query}`, { token })).json.map((o) => o.id);
    assert.equal((await search('')).length, 8);
    assert.deepEqual(await search('?search=hf-103'), ['offer-hf-103']);
    assert.deepEqual(await search('?search=oat%20milk'), ['offer-hf-106']);
    assert.deepEqual(await search('?search=5012345000042'), ['offer-hf-105']);
  });
});

describe('products', () => {
  test('search, barcode look-up and association', async () => {
    const { accessToken: token } = await signIn();
    const found = await call('GET', '/api/products?search=tea&pageSize=10', { token });
    assert.deepEqual(found.json.items, [{ id: 'prod-tea', name: 'Breakfast Tea 80 bags', displayPrice: 2.75 }]);
    assert.equal((await call('GET', '/api/products?pageSize=5', { token })).json.items.length, 5);

    const unknown = await call('GET', `/api/products/by-barcode/${encodeURIComponent('AB/12')}`, { token });
    assert.deepEqual([unknown.status, unknown.json], [204, null]);
    const associated = await call('POST', '/api/products/prod-jam/barcode', { token, body: { rawBarcode: 'AB/12' } });
    assert.equal(associated.status, 204);
    const known = await call('GET', `/api/products/by-barcode/${encodeURIComponent('AB/12')}`, { token });
    assert.equal(known.json.id, 'prod-jam');

    const taken = await call('POST', '/api/products/prod-rice/barcode', { token, body: { rawBarcode: 'AB/12' } });
    assert.deepEqual([taken.status, taken.json.message], [409, 'That barcode already belongs to Strawberry Jam 454g.']);
  });
});

describe('test control', () => {
  test('forces the next answers of a path, then answers normally', async () => {
    await call('POST', '/__test/force', { body: { path: '/api/auth/login', count: 2, status: 429 } });
    await call('POST', '/__test/force', { body: { path: '/api/auth/login', status: 500, message: 'Down for a moment.' } });
    const credentials = { body: { email: 'demo@brindlewharf.test', password } };
    const first = await call('POST', '/api/auth/login', credentials);
    assert.deepEqual([first.status, first.statusText, first.json], [429, 'Too Many Requests', null]);
    assert.equal((await call('POST', '/api/auth/login', credentials)).status, 429);
    assert.deepEqual((await call('POST', '/api/auth/login', credentials)).json, { message: 'Down for a moment.' });
    assert.equal((await call('POST', '/api/auth/login', credentials)).status, 200);
  });

  test('lists requests seen, hides passwords and waits until one arrives', async () => {
    const waiting = call('GET', '/__test/requests?method=POST&path=/api/auth/revoke&timeoutMs=10000');
    await call('POST', '/api/auth/revoke', { body: { refreshToken: 'r1' } });
    const seen = await waiting;
    assert.equal(seen.status, 200);
    assert.deepEqual(seen.json.map((r) => [r.path, r.auth, r.body]), [['/api/auth/revoke', 'none', { refreshToken: 'r1' }]]);

    await signIn();
    const logins = await call('GET', '/__test/requests?path=/api/auth/login');
    assert.equal(logins.json[0].body.password, '(hidden)');
    assert.equal(logins.json[0].status, 200);

    const notSeen = await call('GET', '/__test/requests?path=/api/products&timeoutMs=1');
    assert.equal(notSeen.status, 408);
  });

  test('seeds a batch under review with the invoice lines repeated to the count asked for', async () => {
    const { accessToken: token } = await signIn();
    const seeded = await call('POST', '/__test/batch', { body: { lines: 20 } });
    assert.deepEqual([seeded.status, seeded.json.status, seeded.json.lines], [201, 'Reviewing', undefined]);
    const batch = (await call('GET', `/api/invoice-imports/${seeded.json.id}`, { token })).json;
    assert.equal(batch.status, 'Reviewing');
    assert.deepEqual(batch.lines.map((l) => l.lineNumber), Array.from({ length: 20 }, (_, i) => i + 1));
    assert.equal(new Set(batch.lines.map((l) => l.id)).size, 20);
    assert.deepEqual([batch.lines[8].description, batch.lines[8].matchStatus], [batch.lines[0].description, 'Matched']);

    for (const lines of [0, 1.5, '20', 10_001]) {
      assert.equal((await call('POST', '/__test/batch', { body: { lines } })).status, 400, `lines ${lines}`);
    }
  });

  test('reset forgets uploads and the request log', async () => {
    const { accessToken: token } = await signIn();
    await call('POST', '/api/invoice-imports', { token, form: pdfForm('a.pdf') });
    await call('POST', '/__test/reset');
    assert.deepEqual((await call('GET', '/__test/requests')).json, []);
    assert.deepEqual((await call('GET', '/api/invoice-imports', { token })).json, []);
  });
});
