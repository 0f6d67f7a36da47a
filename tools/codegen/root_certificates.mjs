#!/usr/bin/env node
// Turns the public root certificate authorities of the build machine's CA package into C++, so
// the program carries its own trust anchors and never reads the system's certificate store.
import { X509Certificate } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({ options: { from: { type: 'string' }, out: { type: 'string' } } });
for (const name of ['from', 'out']) {
  if (!args[name]) throw new Error(`missing --${name}`);
}

const names = readdirSync(args.from).filter((name) => name.endsWith('.crt')).sort();
const roots = names.map((name) => {
  const pem = readFileSync(join(args.from, name), 'utf8').trim();
  const certificate = new X509Certificate(pem);
  if (!certificate.ca || !certificate.checkIssued(certificate)) throw new Error(`${name} is not a root authority`);
  return `${pem}\n`;
});
if (roots.length === 0) throw new Error(`no root certificates in ${args.from}`);

const source = `// Generated from ${args.from}; do not edit.
#include "lib/root_certificates.h"

namespace bw {
namespace {

constexpr std::string_view roots[] = {
${roots.map((pem) => `    R"pem(${pem})pem",`).join('\n')}
};

}  // namespace

std::span<const std::string_view> builtin_root_certificates() { return roots; }

}  // namespace bw
`;
mkdirSync(dirname(args.out), { recursive: true });
if (!existsSync(args.out) || readFileSync(args.out, 'utf8') !== source) writeFileSync(args.out, source);
