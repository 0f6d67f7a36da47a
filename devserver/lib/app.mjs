// The development stock server: routes of the REST API, bearer checks, CORS for local pages and /__test/ control.
import { createServer } from 'node:http';
import { createAuth } from './auth.mjs';
import { HttpError, parseJsonBody, readBody, sendEmpty, sendError, sendJson } from './http.mjs';
import { createImports } from './imports.mjs';
import { parseMultipart } from './multipart.mjs';
import { createProducts, publicProduct } from './products.mjs';
import { createStore } from './store.mjs';
import { createTestControl } from './testControl.mjs';
import { createTokenIssuer } from './tokens.mjs';

// Pages served by a local dev server or by the host may call us from a browser context.
const ALLOWED_ORIGIN = /^(http:\/\/(localhost|127\.0\.0\.1)(:\d+)?|app:\/\/localhost)$/;

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw new HttpError(400, 'The path is not valid.');
  }
}

function summariseBody(contentType, buffer) {
  if (buffer.length === 0) return null;
  try {
    if (/^multipart\/form-data/i.test(contentType ?? '')) {
      return { files: parseMultipart(contentType, buffer).map((p) => ({ name: p.name, fileName: p.fileName, size: p.data.length })) };
    }
    const value = JSON.parse(buffer.toString('utf8'));
    return value && typeof value === 'object' && 'password' in value ? { ...value, password: '(hidden)' } : value;
  } catch {
    return { unreadable: buffer.length };
  }
}

export function createDevServer({ password, accessTokenLifetimeSeconds }) {
  const store = createStore();
  const tokens = createTokenIssuer({ accessTokenLifetimeSeconds });
  const auth = createAuth({ store, tokens, password });
  const products = createProducts({ store });
  const imports = createImports({ store, products });
  const control = createTestControl();

  // [method, path pattern, handler, options]; a handler's result is the JSON answer, undefined or null for 204.
  const routes = [
    ['POST', /^\/api\/auth\/login$/, (r) => auth.login(r.json()), { public: true }],
    ['POST', /^\/api\/auth\/refresh$/, (r) => auth.refresh(r.json()), { public: true }],
    ['POST', /^\/api\/auth\/revoke$/, (r) => auth.revoke(r.json()), { public: true }],
    ['GET', /^\/api\/products$/, (r) => products.list(r.query)],
    ['GET', /^\/api\/products\/by-barcode\/([^/]+)$/, (r) => {
      const product = products.lookupByBarcode(r.params[0]);
      return product && publicProduct(product);
    }],
    ['POST', /^\/api\/products\/([^/]+)\/barcode$/, (r) => {
      const body = r.json();
      imports.checkBarcodeSource(body.batchId, body.lineId);
      products.associateBarcode(r.params[0], body);
    }],
    ['GET', /^\/api\/invoice-imports$/, () => imports.listBatches()],
    ['POST', /^\/api\/invoice-imports$/, (r) => imports.upload(parseMultipart(r.contentType, r.body)), { status: 201 }],
    ['GET', /^\/api\/invoice-imports\/([^/]+)$/, (r) => imports.getBatch(r.params[0])],
    ['GET', /^\/api\/invoice-imports\/([^/]+)\/offers$/, (r) => imports.searchOffers(r.params[0], r.query.get('search'))],
    ['POST', /^\/api\/invoice-imports\/([^/]+)\/lines\/([^/]+)\/resolve$/, (r) => imports.resolveLine(r.params[0], r.params[1], r.json())],
    ['POST', /^\/api\/invoice-imports\/([^/]+)\/commit$/, (r) => imports.commit(r.params[0])],
    ['POST', /^\/api\/invoice-imports\/([^/]+)\/cancel$/, (r) => imports.cancel(r.params[0])],
  ];

  async function handleApi(req, res, url, body) {
    const entry = control.record({
      method: req.method,
      path: url.pathname,
      query: url.search,
      auth: auth.bearerState(req.headers.authorization),
      body: summariseBody(req.headers['content-type'], body),
    });
    res.on('finish', () => { entry.status = res.statusCode; });

    const force = control.takeForce(req.method, url.pathname);
    if (force) {
      await control.waitForDelay(force);
      if (force.status !== null) {
        if (force.message === null) sendEmpty(res, force.status);
        else sendError(res, force.status, force.message);
        return;
      }
    }

    const pathMatches = routes.filter(([, pattern]) => pattern.test(url.pathname));
    if (pathMatches.length === 0) throw new HttpError(404, 'Not found.');
    const route = pathMatches.find(([method]) => method === req.method);
    if (!route) throw new HttpError(405, 'Method not allowed.');
    const [, pattern, handler, options = {}] = route;
    if (!options.public) auth.requireBearer(req.headers.authorization);

    const result = await handler({
      params: pattern.exec(url.pathname).slice(1).map(decodeSegment),
      query: url.searchParams,
      body,
      contentType: req.headers['content-type'],
      json: () => parseJsonBody(body),
    });
    if (result === undefined || result === null) sendEmpty(res);
    else sendJson(res, options.status ?? 200, result);
  }

  async function handleTestControl(req, res, url, body) {
    const route = `${req.method} ${url.pathname}`;
    if (route === 'POST /__test/force') {
      control.addForce(parseJsonBody(body));
      return sendEmpty(res);
    }
    if (route === 'POST /__test/batch') {
      return sendJson(res, 201, imports.seedBatch(parseJsonBody(body).lines));
    }
    if (route === 'POST /__test/reset') {
      store.reset();
      control.reset();
      return sendEmpty(res);
    }
    if (route === 'GET /__test/requests') {
      const filter = { method: url.searchParams.get('method'), path: url.searchParams.get('path') };
      const timeoutMs = Number(url.searchParams.get('timeoutMs') ?? 0);
      if (timeoutMs <= 0) return sendJson(res, 200, control.list(filter));
      const count = Number(url.searchParams.get('count') ?? 1);
      const seen = await control.waitFor(filter, count, timeoutMs);
      return seen ? sendJson(res, 200, seen) : sendJson(res, 408, { message: 'Not seen in time.', requests: control.list(filter) });
    }
    throw new HttpError(404, 'Not found.');
  }

  const server = createServer(async (req, res) => {
    const origin = req.headers.origin;
    if (origin && ALLOWED_ORIGIN.test(origin)) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, Accept-Encoding');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
      res.setHeader('Vary', 'Origin');
    }
    try {
      if (req.method === 'OPTIONS') return sendEmpty(res);
      const url = new URL(req.url, 'http://127.0.0.1');
      const body = await readBody(req);
      if (url.pathname.startsWith('/__test/')) await handleTestControl(req, res, url, body);
      else await handleApi(req, res, url, body);
    } catch (error) {
      if (res.headersSent || res.destroyed) return;
      if (error instanceof HttpError) return sendError(res, error.status, error.message);
      if (error?.name === 'AbortError') return res.destroy(); // a forced delay cut short by reset or close
      console.error('[devserver]', error);
      sendError(res, 500, 'Internal server error.');
    }
  });

  function listen(port) {
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', () => resolve(server.address().port));
    });
  }

  function close() {
    control.close();
    server.closeAllConnections();
    return new Promise((resolve) => server.close(() => resolve()));
  }

  return { listen, close };
}
