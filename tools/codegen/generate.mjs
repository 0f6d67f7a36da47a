#!/usr/bin/env node
// Turns config/ and the page build into C++ sources: the application context, its grants and
// the embedded page-file table. Nothing of this is parsed when the program runs.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { parseArgs } from 'node:util';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { generateGrantsSource } from './grants.mjs';
import { buildPerfectHash } from './perfect_hash.mjs';
import { cppBytes, cppJson, cppString } from './cpp.mjs';

const { values: args } = parseArgs({
  options: { config: { type: 'string' }, dist: { type: 'string' }, out: { type: 'string' } },
});
for (const name of ['config', 'dist', 'out']) {
  if (!args[name]) throw new Error(`missing --${name}`);
}

const config = JSON.parse(readFileSync(join(args.config, 'app.json'), 'utf8'));
mkdirSync(args.out, { recursive: true });
writeIfChanged(join(args.out, 'app_context.generated.cpp'), appContextSource(config));
writeIfChanged(join(args.out, 'grants.generated.cpp'), generateGrantsSource(args.config));
writeIfChanged(join(args.out, 'page_files.generated.cpp'), pageFilesSource(args.dist));

// Keeps timestamps (and so rebuilds) still when nothing changed.
function writeIfChanged(path, text) {
  if (existsSync(path) && readFileSync(path, 'utf8') === text) return;
  writeFileSync(path, text);
}

function listFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? listFiles(path) : [path];
  });
}

function pageFilesSource(dist) {
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no page build in ${dist}`);
  const files = listFiles(dist)
    .map((file) => {
      const plain = readFileSync(file);
      return {
        path: '/' + relative(dist, file).split(sep).join('/'),
        plain,
        compressed: brotliCompressSync(plain, {
          params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: plain.length },
        }),
      };
    })
    .sort((a, b) => (a.path < b.path ? -1 : 1));
  const { seed, slots } = buildPerfectHash(files.map((f) => f.path));
  const scriptHashes = files
    .filter((f) => f.path.endsWith('.js'))
    .map((f) => `'sha256-${createHash('sha256').update(f.plain).digest('base64')}'`);

  return `// Generated from the page build; do not edit.
#include "app_context/page_files.h"

namespace bw {
namespace {

${files.map((f, i) => `constexpr std::uint8_t file_${i}[] = ${cppBytes(f.compressed)};`).join('\n')}

constexpr PageFile files[] = {
${files.map((f, i) => `    {${cppString(f.path)}, file_${i}, ${f.plain.length}},`).join('\n')}
};

constexpr std::int16_t slots[] = {${slots.join(', ')}};

constexpr std::string_view script_hashes[] = {
${scriptHashes.map((h) => `    ${cppString(h)},`).join('\n')}
};

constexpr PageFileTable table{files, slots, ${seed}U, script_hashes};

}  // namespace

const PageFileTable& embedded_page_files() { return table; }

}  // namespace bw
`;
}

function cppBool(value) {
  return value ? 'true' : 'false';
}

function windowSource(w) {
  const optional = (v) => (v === undefined ? 'std::nullopt' : String(v));
  return `    {
        WindowConfig window;
        window.label = ${cppString(w.label)};
        window.create = ${cppBool(w.create)};
        window.url = ${cppString(w.url)};
        window.title = ${cppString(w.title)};
        window.width = ${w.width};
        window.height = ${w.height};
        window.x = ${optional(w.x)};
        window.y = ${optional(w.y)};
        window.center = ${cppBool(w.center)};
        window.resizable = ${cppBool(w.resizable)};
        window.maximizable = ${cppBool(w.maximizable)};
        window.minimizable = ${cppBool(w.minimizable)};
        window.closable = ${cppBool(w.closable)};
        window.fullscreen = ${cppBool(w.fullscreen)};
        window.maximized = ${cppBool(w.maximized)};
        window.focus = ${cppBool(w.focus)};
        window.visible = ${cppBool(w.visible)};
        window.decorations = ${cppBool(w.decorations)};
        window.shadow = ${cppBool(w.shadow)};
        window.transparent = ${cppBool(w.transparent)};
        window.always_on_top = ${cppBool(w.alwaysOnTop)};
        window.skip_taskbar = ${cppBool(w.skipTaskbar)};
        window.drag_drop_enabled = ${cppBool(w.dragDropEnabled)};
        window.zoom_hotkeys_enabled = ${cppBool(w.zoomHotkeysEnabled)};
        window.incognito = ${cppBool(w.incognito)};
        window.use_https_scheme = ${cppBool(w.useHttpsScheme)};
        window.javascript_disabled = ${cppBool(w.javascriptDisabled)};
        context.config.windows.push_back(std::move(window));
    }`;
}

function appContextSource(c) {
  const icon = c.defaultIcon;
  const pixel = icon.rgba.map((v) => `0x${v.toString(16).toUpperCase().padStart(2, '0')}`).join(', ');
  const facilities = Object.entries(c.facilities)
    .map(([name, settings]) =>
      `    context.config.facility_settings.emplace(${cppString(name)}, ${cppJson(settings)});`)
    .join('\n');
  return `// Generated from config/app.json; do not edit.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "app_context/app_context.h"
#include "lib/context_creation.h"

namespace bw {

Grants build_grants();

namespace {

constexpr std::size_t icon_pixels = ${icon.width * icon.height};

constexpr std::array<std::uint8_t, icon_pixels * 4> make_icon() {
    constexpr std::uint8_t pixel[] = {${pixel}};
    std::array<std::uint8_t, icon_pixels * 4> rgba{};
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = pixel[i % 4];
    return rgba;
}

constexpr auto default_icon_rgba = make_icon();

template <class T>
T parsed_or_abort(Result<T> value, const char* what) {
    if (!value) abort_context_creation(what, value.error().message);
    return std::move(value).value();
}

}  // namespace

AppContext build_app_context(const PageFileTable& page_files) {
    AppContext context;
    context.config.product_name = ${cppString(c.productName)};
    context.config.version = ${cppString(c.version)};
    context.config.identifier = ${cppString(c.identifier)};
${c.windows.map(windowSource).join('\n')}
    context.config.security.content_security_policy = ${c.security.csp === null ? 'std::nullopt' : cppString(c.security.csp)};
    context.config.security.freeze_prototype = ${cppBool(c.security.freezePrototype)};
    context.config.security.global_script_interface = ${cppBool(c.security.withGlobal)};

    context.config.development.dev_url = parsed_or_abort(checked_url(${cppString(c.development.devUrl)}), "development URL");
    context.config.development.frontend_dist = ${cppString(c.development.frontendDist)};

${facilities}

    context.page_files = page_files;

    context.package.name = ${cppString(c.package.name)};
    context.package.version = parsed_or_abort(SemanticVersion::parse(${cppString(c.package.version)}), "package version");
    context.package.authors = ${cppString(c.package.authors)};
    context.package.description = ${cppString(c.package.description)};
    context.package.package_name = ${cppString(c.package.packageName)};

    context.grants = build_grants();
    context.default_icon = Icon{${icon.width}, ${icon.height}, default_icon_rgba};
    return context;
}

}  // namespace bw
`;
}
