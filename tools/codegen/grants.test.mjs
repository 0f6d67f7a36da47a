import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { GrantsError, generateGrantsSource, resolveGrants } from './grants.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const configDir = path.resolve(here, '../../config');
const grantsScript = path.join(here, 'grants.mjs');

describe('the permission manifests', () => {
  test('hold the permissions, sets and default members of each module', () => {
    const expected = {
      core: [0, 0, 9], application: [30, 0, 8], event: [8, 0, 4], image: [10, 0, 5], menu: [44, 0, 22],
      path: [16, 0, 8], resources: [2, 0, 1], tray: [24, 0, 12], webview: [36, 0, 4], window: [156, 0, 28],
      fs: [140, 151, 3], http: [10, 0, 5], os: [16, 0, 7], process: [4, 0, 2], shell: [10, 0, 1], updater: [8, 0, 4],
    };
    for (const [module, [permissions, sets, defaults]] of Object.entries(expected)) {
      const manifest = JSON.parse(readFileSync(path.join(configDir, 'permissions', `${module}.json`), 'utf8'));
      assert.deepEqual([manifest.permissions.length, manifest.sets.length, manifest.default.length],
        [permissions, sets, defaults], module);
    }
    const fs = JSON.parse(readFileSync(path.join(configDir, 'permissions', 'fs.json'), 'utf8'));
    const pathValues = fs.permissions.reduce((n, p) => n + (p.scope?.allow.length ?? 0), 0);
    assert.equal(pathValues, 145);
  });
});

describe('the grant of the main window', () => {
  const grants = resolveGrants(configDir);
  const entryCount = [...grants.allowed.values()].reduce((n, row) => n + row.length, 0);

  test('allows 137 commands through 281 entries and denies none', () => {
    assert.equal(grants.allowed.size, 137);
    assert.equal(entryCount, 281);
    assert.equal(grants.denied.size, 0);
    assert.equal(grants.applicationGrants, false);
    const names = [...grants.allowed.keys()];
    assert.deepEqual(names, [...names].sort());
  });

  test('gives each facility its rows with the tabled entry counts', () => {
    const sixes = ['read_dir', 'read_file', 'mkdir', 'exists', 'read_text_file', 'read_text_file_lines',
      'read_text_file_lines_next'];
    const expected = {
      app: [8, () => 1], event: [4, () => 2], image: [5, () => 1], menu: [22, () => 1], path: [8, () => 2],
      resources: [1, () => 1], tray: [12, () => 1], webview: [4, () => 1], window: [28, () => 2],
      os: [7, () => 1], process: [2, () => 1], shell: [1, () => 1], updater: [4, () => 1],
      http: [5, (op) => (op === 'fetch' ? 2 : 1)],
      fs: [26, (op) => (op.startsWith('scope_app_') ? 1 : sixes.includes(op) ? 6 : 5)],
    };
    const seen = new Map();
    for (const [name, row] of grants.allowed) {
      const [facility, op] = name.split('.');
      assert.ok(expected[facility], `unexpected facility of ${name}`);
      assert.equal(row.length, expected[facility][1](op), name);
      seen.set(facility, (seen.get(facility) ?? 0) + 1);
    }
    for (const [facility, [rows]] of Object.entries(expected)) assert.equal(seen.get(facility), rows, facility);
    for (const name of ['fs.scope_app_index', 'fs.scope_app_recursive', 'process.exit', 'updater.install']) {
      assert.ok(grants.allowed.has(name), name);
    }
    for (const name of ['os.hostname', 'shell.execute', 'shell.spawn', 'shell.kill', 'shell.stdin_write']) {
      assert.ok(!grants.allowed.has(name), name);
    }
  });

  test('makes every entry local to the window "main", with scope key 1 only on the second create-request entry', () => {
    for (const [name, row] of grants.allowed) {
      row.forEach((entry, index) => {
        assert.equal(entry.context.remote, null, name);
        assert.deepEqual(entry.windows, ['main'], name);
        assert.deepEqual(entry.webviews, [], name);
        assert.equal(entry.scopeKey, name === 'http.fetch' && index === 1 ? 1 : null, `${name} #${index}`);
      });
    }
  });

  test('carries the URL scope as command scope 1 and the folder scope as the file facility\'s row', () => {
    assert.deepEqual([...grants.commandScopes], [[1, {
      allow: [{ url: 'http://*:*' }, { url: 'https://*:*' }, { url: 'http://*' }, { url: 'https://*' }],
      deny: [],
    }]]);
    const pairs = ['$HOME', '$DOCUMENT', '$DOWNLOAD', '$DESKTOP', '$TEMP'].flatMap((v) => [v, `${v}/**`, v, `${v}/**`]);
    assert.deepEqual([...grants.facilityScopes], [['fs', { allow: pairs.map((p) => ({ path: p })), deny: [] }]]);
  });

  test('is written as C++ that builds the same tables', () => {
    const source = generateGrantsSource(configDir);
    assert.match(source, /^Grants build_grants\(\) \{$/m);
    assert.equal(source.match(/allowed_commands\.emplace\(/g).length, 137);
    assert.equal(source.match(/entry_\d+\(\)(?=[,}])/g).length, 281);
    assert.match(source, /emplace\("http\.fetch", std::vector\{(entry_\d+)\(\), (?!\1)entry_\d+\(\)\}\)/);
    assert.match(source, /grants\.application_grants = false;/);
  });
});

describe('a declaration that does not resolve', () => {
  // A copy of config/ with one file replaced.
  function brokenConfig(file, content) {
    const dir = mkdtempSync(path.join(tmpdir(), 'grants-'));
    cpSync(configDir, dir, { recursive: true });
    writeFileSync(path.join(dir, file), typeof content === 'string' ? content : JSON.stringify(content));
    return dir;
  }
  const capability = (grants, extra = {}) =>
    ({ id: 'main', context: 'local', windows: ['main'], webviews: [], grants, ...extra });
  const module = (extra) => ({ module: 'http', facility: 'http', default: [], permissions: [], sets: [], ...extra });

  const cases = [
    ['an unknown set name', 'capabilities/main.json', capability(['fs:allow-home-read-forever']),
      /unknown permission or set "fs:allow-home-read-forever"/],
    ['an unknown module', 'capabilities/main.json', capability(['ftp:default']), /unknown module "ftp"/],
    ['a grant without a module', 'capabilities/main.json', capability(['default']), /must name "<module>:<id>"/],
    ['an unknown key', 'capabilities/main.json', capability(['http:default'], { window: ['main'] }),
      /unknown key "window"/],
    ['no window and no web view', 'capabilities/main.json', capability(['http:default'], { windows: [] }),
      /names no window and no web view/],
    ['a set that contains itself', 'permissions/http.json',
      module({ sets: [{ id: 'a', description: '', members: ['b'] }, { id: 'b', description: '', members: ['a'] }],
        default: ['a'] }),
      /cycle: http:default -> http:a -> http:b -> http:a/],
    ['an identifier declared twice', 'permissions/http.json',
      module({ permissions: [{ id: 'a', operations: { allow: [], deny: [] } }],
        sets: [{ id: 'a', description: '', members: [] }] }),
      /"a" is declared twice/],
    ['a module named unlike its file', 'permissions/http.json', module({ module: 'web' }), /does not match/],
    ['a malformed operation name', 'permissions/http.json',
      module({ permissions: [{ id: 'a', operations: { allow: ['Fetch Now'], deny: [] } }] }), /bad item/],
    ['a file that is not JSON', 'permissions/http.json', '{"module": ', /permissions\/http\.json: /],
  ];
  for (const [what, file, content, message] of cases) {
    test(`stops the build: ${what}`, (t) => {
      const dir = brokenConfig(file, content);
      t.after(() => rmSync(dir, { recursive: true, force: true }));
      assert.throws(() => generateGrantsSource(dir), (error) => error instanceof GrantsError && message.test(error.message));
    });
  }

  test('makes the command-line tool fail with the reason', (t) => {
    const dir = brokenConfig('capabilities/main.json', capability(['fs:nothing']));
    t.after(() => rmSync(dir, { recursive: true, force: true }));
    const run = spawnSync(process.execPath, [grantsScript, '--config', dir, '--out', path.join(dir, 'out.cpp')],
      { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /unknown permission or set "fs:nothing"/);
  });
});
