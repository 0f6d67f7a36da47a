// Resolves the window grants declared in config/capabilities against the permission manifests in
// config/permissions into the tables the host looks facility commands up in, and writes them as
// C++ that builds the tables from constants: nothing about grants is read at run time.
//
// Usage for a standalone copy: node grants.mjs --config <config dir> --out <file.cpp>

import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { cppString } from './cpp.mjs';

export class GrantsError extends Error {}

function fail(where, message) {
  throw new GrantsError(`${where}: ${message}`);
}

const NAME = /^[a-z][a-z0-9_]*$/;
const ID = /^[a-z][a-z0-9-]*$/;

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function expectKeys(where, value, required, optional = []) {
  if (!isObject(value)) fail(where, 'expected an object');
  for (const key of required) if (!(key in value)) fail(where, `missing key "${key}"`);
  for (const key of Object.keys(value)) {
    if (!required.includes(key) && !optional.includes(key)) fail(where, `unknown key "${key}"`);
  }
}

function expectList(where, value, pattern) {
  if (!Array.isArray(value)) fail(where, 'expected a list');
  for (const item of value) {
    if (typeof item !== 'string' || (pattern && !pattern.test(item))) fail(where, `bad item ${JSON.stringify(item)}`);
  }
  return value;
}

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    fail(file, error.message);
  }
}

function jsonFiles(dir) {
  return readdirSync(dir).filter((name) => name.endsWith('.json')).sort().map((name) => path.join(dir, name));
}

function checkScope(where, scope) {
  expectKeys(where, scope, ['allow', 'deny']);
  if (!Array.isArray(scope.allow) || !Array.isArray(scope.deny)) fail(where, 'scope values must be lists');
  return scope;
}

function loadManifest(file) {
  const json = readJson(file);
  expectKeys(file, json, ['module', 'default', 'permissions', 'sets'], ['facility']);
  if (json.module !== path.basename(file, '.json')) fail(file, `module "${json.module}" does not match the file name`);
  if ('facility' in json && (typeof json.facility !== 'string' || !NAME.test(json.facility))) {
    fail(file, 'bad facility name');
  }
  const items = new Map();
  const add = (id, item) => {
    if (typeof id !== 'string' || !ID.test(id) || id === 'default') fail(file, `bad identifier ${JSON.stringify(id)}`);
    if (items.has(id)) fail(file, `"${id}" is declared twice`);
    items.set(id, item);
  };
  if (!Array.isArray(json.permissions) || !Array.isArray(json.sets)) fail(file, 'permissions and sets must be lists');
  for (const permission of json.permissions) {
    const where = `${file}: permission ${permission?.id}`;
    expectKeys(where, permission, ['id', 'operations'], ['scope']);
    expectKeys(where, permission.operations, ['allow', 'deny']);
    expectList(where, permission.operations.allow, NAME);
    expectList(where, permission.operations.deny, NAME);
    if (permission.scope !== undefined) checkScope(where, permission.scope);
    const names = permission.operations.allow.length + permission.operations.deny.length;
    if ((names > 0 || permission.scope) && json.facility === undefined) fail(where, 'the module has no facility');
    add(permission.id, { kind: 'permission', ...permission });
  }
  for (const set of json.sets) {
    const where = `${file}: set ${set?.id}`;
    expectKeys(where, set, ['id', 'description', 'members']);
    if (typeof set.description !== 'string') fail(where, 'bad description');
    expectList(where, set.members);
    add(set.id, { kind: 'set', members: set.members });
  }
  return { module: json.module, facility: json.facility, defaults: expectList(file, json.default), items };
}

function loadManifests(configDir) {
  const manifests = new Map();
  for (const file of jsonFiles(path.join(configDir, 'permissions'))) {
    const manifest = loadManifest(file);
    manifests.set(manifest.module, manifest);
  }
  return manifests;
}

// The permissions that a reference reaches, depth first in member order; "<module>:<id>", or a
// bare id inside the module that names it. "<module>:default" is the module's default set.
function expand(manifests, fromModule, reference, where, trail = []) {
  const colon = reference.indexOf(':');
  const module = colon < 0 ? fromModule : reference.slice(0, colon);
  const id = colon < 0 ? reference : reference.slice(colon + 1);
  const key = `${module}:${id}`;
  if (trail.includes(key)) fail(where, `sets form a cycle: ${[...trail, key].join(' -> ')}`);
  const manifest = manifests.get(module);
  if (!manifest) fail(where, `unknown module "${module}" in "${reference}"`);
  const item = id === 'default' ? { kind: 'set', members: manifest.defaults } : manifest.items.get(id);
  if (!item) fail(where, `unknown permission or set "${key}"`);
  if (item.kind === 'permission') return [{ manifest, permission: item }];
  return item.members.flatMap((member) => expand(manifests, module, member, `${where} (via ${key})`, [...trail, key]));
}

function parseContext(where, context) {
  if (context === 'local') return { remote: null };
  expectKeys(where, context, ['remote']);
  if (typeof context.remote !== 'string' || context.remote === '') fail(where, 'bad remote URL pattern');
  return { remote: context.remote };
}

function addEntry(table, name, entry) {
  if (!table.has(name)) table.set(name, []);
  table.get(name).push(entry);
}

function byName(table) {
  return new Map([...table].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

// The tables as plain data: allowed and denied rows by full name (in name order), command scopes
// by key from 1, facility scopes by facility name.
export function resolveGrants(configDir) {
  const manifests = loadManifests(configDir);
  const allowed = new Map();
  const denied = new Map();
  const commandScopes = new Map();
  const facilityScopes = new Map();

  for (const file of jsonFiles(path.join(configDir, 'capabilities'))) {
    const capability = readJson(file);
    expectKeys(file, capability, ['id', 'context', 'windows', 'webviews', 'grants']);
    const context = parseContext(file, capability.context);
    const windows = expectList(`${file}: windows`, capability.windows);
    const webviews = expectList(`${file}: webviews`, capability.webviews);
    if (windows.length === 0 && webviews.length === 0) fail(file, 'names no window and no web view');
    if (!Array.isArray(capability.grants)) fail(file, 'grants must be a list');

    for (const grant of capability.grants) {
      let reference = grant;
      let scopeKey = null;
      if (isObject(grant)) {
        expectKeys(file, grant, ['permission', 'scope']);
        reference = grant.permission;
        commandScopes.set(commandScopes.size + 1, checkScope(`${file}: ${reference}`, grant.scope));
        scopeKey = commandScopes.size;
      }
      if (typeof reference !== 'string' || !reference.includes(':')) {
        fail(file, `a grant must name "<module>:<id>", not ${JSON.stringify(reference)}`);
      }
      for (const { manifest, permission } of expand(manifests, null, reference, `${file}: ${reference}`)) {
        const entry = () => ({ context, windows: [...windows], webviews: [...webviews], scopeKey });
        for (const op of permission.operations.allow) addEntry(allowed, `${manifest.facility}.${op}`, entry());
        for (const op of permission.operations.deny) addEntry(denied, `${manifest.facility}.${op}`, entry());
        if (permission.scope) {
          if (!facilityScopes.has(manifest.facility)) facilityScopes.set(manifest.facility, { allow: [], deny: [] });
          const row = facilityScopes.get(manifest.facility);
          row.allow.push(...permission.scope.allow);
          row.deny.push(...permission.scope.deny);
        }
      }
    }
  }
  // No manifest of the application's own commands exists, so grants never cover them.
  return { allowed: byName(allowed), denied: byName(denied), commandScopes, facilityScopes: byName(facilityScopes),
    applicationGrants: false };
}

function cppJson(value) {
  if (value === null) return 'Json(nullptr)';
  if (typeof value === 'boolean') return `Json(${value})`;
  if (typeof value === 'number') return Number.isInteger(value) ? `Json(std::int64_t{${value}})` : `Json(${value})`;
  if (typeof value === 'string') return `Json(${cppString(value)})`;
  if (Array.isArray(value)) return `Json::array({${value.map(cppJson).join(', ')}})`;
  const members = Object.entries(value).map(([key, member]) => `{${cppString(key)}, ${cppJson(member)}}`);
  return `Json::object({${members.join(', ')}})`;
}

function cppPatterns(patterns) {
  return `{${patterns.map((pattern) => `GlobPattern::parse(${cppString(pattern)})`).join(', ')}}`;
}

function cppScope({ allow, deny }) {
  return `ScopeValues{{${allow.map(cppJson).join(', ')}}, {${deny.map(cppJson).join(', ')}}}`;
}

export function generateGrantsSource(configDir) {
  const grants = resolveGrants(configDir);

  // Entries that look alike share one maker; every call still parses its own patterns.
  const makers = new Map();
  const makerOf = (entry) => {
    const text = [
      entry.context.remote === null ? 'std::nullopt' : `GlobPattern::parse(${cppString(entry.context.remote)})`,
      cppPatterns(entry.windows),
      cppPatterns(entry.webviews),
      entry.scopeKey === null ? 'std::nullopt' : `std::uint64_t{${entry.scopeKey}}`,
    ].join(', ');
    if (!makers.has(text)) makers.set(text, `entry_${makers.size}`);
    return makers.get(text);
  };
  const rows = (member, table) =>
    [...table].map(([name, entries]) =>
      `    grants.${member}.emplace(${cppString(name)}, std::vector{${entries.map((e) => `${makerOf(e)}()`).join(', ')}});`);
  const allowedRows = rows('allowed_commands', grants.allowed);
  const deniedRows = rows('denied_commands', grants.denied);

  return `// Generated by tools/codegen/grants.mjs from config/permissions and config/capabilities; do not edit.
#include <cstdint>
#include <optional>
#include <vector>

#include "app_context/grants.h"

namespace bw {
namespace {

${[...makers].map(([text, name]) => `ipc::GrantEntry ${name}() { return ipc::GrantEntry{${text}}; }`).join('\n')}

}  // namespace

Grants build_grants() {
    Grants grants;
${[...allowedRows, ...deniedRows].join('\n')}
${[...grants.commandScopes].map(([key, scope]) => `    grants.command_scopes.emplace(std::uint64_t{${key}}, ${cppScope(scope)});`).join('\n')}
${[...grants.facilityScopes].map(([facility, scope]) => `    grants.facility_scopes.emplace(${cppString(facility)}, ${cppScope(scope)});`).join('\n')}
    grants.application_grants = ${grants.applicationGrants};
    return grants;
}

}  // namespace bw
`;
}

function runCli(argv) {
  const option = (name) => {
    const index = argv.indexOf(name);
    if (index < 0 || index + 1 >= argv.length) throw new GrantsError(`usage: grants.mjs --config <dir> --out <file>`);
    return argv[index + 1];
  };
  const out = option('--out');
  const source = generateGrantsSource(option('--config'));
  mkdirSync(path.dirname(out), { recursive: true });
  writeFileSync(out, source);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  try {
    runCli(process.argv.slice(2));
  } catch (error) {
    if (!(error instanceof GrantsError)) throw error;
    console.error(`grants: ${error.message}`);
    process.exit(1);
  }
}
