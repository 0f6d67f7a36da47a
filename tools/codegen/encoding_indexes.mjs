#!/usr/bin/env node
// Turns the WHATWG Encoding Standard's index files (index-<name>.txt: pointer, code point) into
// constexpr tables, so the text decoders carry the standard's own data and parse nothing when
// the program runs. Each index becomes one dense array of 16-bit code units, 0 where a pointer
// has no code point; the few code points above the BMP (all in plane 2) are marked by a bit set.
// The gb18030 ranges stay a list of range starts.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({ options: { from: { type: 'string' }, out: { type: 'string' } } });
for (const name of ['from', 'out']) {
  if (!args[name]) throw new Error(`missing --${name}`);
}

const rangesName = 'gb18030-ranges';
const files = readdirSync(args.from)
  .filter((file) => /^index-.+\.txt$/.test(file))
  .sort();
if (files.length === 0) throw new Error(`no index files in ${args.from}`);

const definitions = files.map((file) => {
  const name = file.slice('index-'.length, -'.txt'.length);
  const entries = readIndex(join(args.from, file));
  return name === rangesName ? rangesSource(entries) : indexSource(name, entries);
});

const source = `// Generated from ${args.from}; do not edit.
#include "ota_updater/ota_encoding_indexes.h"

namespace bw::ota_updater {

${definitions.join('\n')}
}  // namespace bw::ota_updater
`;
mkdirSync(dirname(args.out), { recursive: true });
if (!existsSync(args.out) || readFileSync(args.out, 'utf8') !== source) writeFileSync(args.out, source);

// [pointer, code point] pairs in file order; comment lines start with '#'.
function readIndex(path) {
  const entries = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const [pointerText, codePointText] = line.trim().split(/\s+/);
    const pointer = Number(pointerText);
    const codePoint = Number.parseInt(codePointText, 16);
    if (!Number.isInteger(pointer) || Number.isNaN(codePoint)) throw new Error(`${path}: cannot read "${line}"`);
    entries.push([pointer, codePoint]);
  }
  return entries;
}

function identifier(name) {
  return `index_${name.replace(/-/g, '_')}`;
}

function numberLines(values) {
  const lines = [];
  for (let i = 0; i < values.length; i += 16) lines.push(`    ${values.slice(i, i + 16).join(', ')},`);
  return lines.join('\n');
}

function indexSource(name, entries) {
  const size = Math.max(...entries.map(([pointer]) => pointer)) + 1;
  const units = new Array(size).fill(0);
  const plane2 = new Array(Math.ceil(size / 8)).fill(0);
  let abovePlane0 = false;
  for (const [pointer, codePoint] of entries) {
    if (codePoint === 0 || (codePoint > 0xffff && codePoint >> 16 !== 2) || codePoint > 0x2ffff) {
      throw new Error(`index-${name}: code point ${codePoint.toString(16)} does not fit the table`);
    }
    units[pointer] = codePoint & 0xffff;
    if (codePoint > 0xffff) {
      plane2[pointer >> 3] |= 1 << (pointer & 7);
      abovePlane0 = true;
    }
  }
  const id = identifier(name);
  const plane2Source = abovePlane0
    ? `constexpr std::uint8_t ${id}_plane_2[] = {\n${numberLines(plane2)}\n};\n`
    : '';
  return `namespace {
constexpr char16_t ${id}_code_units[] = {
${numberLines(units)}
};
${plane2Source}}  // namespace
constexpr EncodingIndex ${id}{${id}_code_units, ${abovePlane0 ? `${id}_plane_2` : '{}'}};
`;
}

function rangesSource(entries) {
  const id = identifier(rangesName);
  return `namespace {
constexpr Gb18030Range ${id}_starts[] = {
${entries.map(([pointer, codePoint]) => `    {${pointer}, 0x${codePoint.toString(16)}},`).join('\n')}
};
}  // namespace
constexpr std::span<const Gb18030Range> ${id}{${id}_starts};
`;
}
