// Compiles the Windows executable's resources with windres and checks what the program would
// carry: the manifest as a real manifest resource, the icon group and the version block.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const folder = path.resolve(import.meta.dirname, "../../resources/windows");
const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

// windres preprocesses with the host's cpp over the MinGW headers (no MinGW compiler needed).
function compileResources() {
  const scratch = mkdtempSync(path.join(tmpdir(), "bw-resources-"));
  try {
    const output = path.join(scratch, "app.res");
    const cpp = ["-E", "-xc", "-DRC_INVOKED", "-D_WIN32", "-D_WIN64"].map(
      (arg) => `--preprocessor-arg=${arg}`,
    );
    execFileSync(
      "x86_64-w64-mingw32-windres",
      [
        "--preprocessor=cpp",
        ...cpp,
        "-I",
        "/usr/x86_64-w64-mingw32/include",
        "app.rc",
        "-O",
        "res",
        "-o",
        output,
      ],
      { cwd: folder, stdio: ["ignore", "inherit", "inherit"] },
    );
    return readFileSync(output);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A type or name of a .res entry: a number after 0xFFFF, else a NUL-ended UTF-16 text.
function readId(bytes, offset) {
  if (bytes.readUInt16LE(offset) === 0xffff)
    return { id: bytes.readUInt16LE(offset + 2), end: offset + 4 };
  let end = offset;
  while (bytes.readUInt16LE(end) !== 0) end += 2;
  return { id: bytes.toString("utf16le", offset, end), end: end + 2 };
}

function parseResources(bytes) {
  const entries = [];
  for (let offset = 0; offset < bytes.length;) {
    const dataSize = bytes.readUInt32LE(offset);
    const headerSize = bytes.readUInt32LE(offset + 4);
    const type = readId(bytes, offset + 8);
    const name = readId(bytes, type.end);
    const dataStart = offset + headerSize;
    entries.push({
      type: type.id,
      name: name.id,
      data: bytes.subarray(dataStart, dataStart + dataSize),
    });
    offset = dataStart + Math.ceil(dataSize / 4) * 4;
  }
  // The first entry is the empty marker that starts every .res file.
  return entries.filter((entry) => !(entry.type === 0 && entry.name === 0));
}

const resources = parseResources(compileResources());
const find = (type, name) => resources.find((entry) => entry.type === type && entry.name === name);

test("every resource has a numeric type", () => {
  assert.deepEqual(
    resources.filter((entry) => typeof entry.type !== "number").map((entry) => entry.type),
    [],
  );
});

test("the manifest is resource 1 of the manifest type and asks for Common Controls 6", () => {
  const manifest = find(RT_MANIFEST, 1);
  assert.ok(manifest, "no manifest resource of type 24 with id 1");
  assert.deepEqual(manifest.data, readFileSync(path.join(folder, "app.manifest")));
  assert.match(
    manifest.data.toString("utf8"),
    /name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"/,
  );
});

test("the icon group 32512 holds six square images in the expected order", () => {
  const group = find(RT_GROUP_ICON, 32512);
  assert.ok(group, "no icon group 32512");
  const count = group.data.readUInt16LE(4);
  const sizes = [];
  for (let i = 0; i < count; i++) {
    const entry = 6 + i * 14;
    const width = group.data[entry] || 256;
    assert.equal(group.data[entry + 1] || 256, width);
    const image = find(RT_ICON, group.data.readUInt16LE(entry + 12));
    assert.ok(image, `icon image ${i} is missing`);
    assert.deepEqual(image.data.subarray(1, 4), Buffer.from("PNG"));
    sizes.push(width);
  }
  assert.deepEqual(sizes, [32, 16, 24, 48, 64, 256]);
});

test("the version block says 1.15.0 for the file and the product", () => {
  const version = find(RT_VERSION, 1);
  assert.ok(version, "no version block");
  const text = version.data.toString("utf16le");
  const fixed = version.data.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
  assert.ok(fixed > 0, "no fixed file information");
  const word = (at) => version.data.readUInt32LE(fixed + at);
  // File and product version, 1.15.0.0 each, as most and least significant halves.
  assert.deepEqual([word(8), word(12), word(16), word(20)], [0x1000f, 0, 0x1000f, 0]);
  for (const [key, value] of [
    ["CompanyName", "brindlewharf"],
    ["FileDescription", "Brindlewharf Invoice Import"],
    ["FileVersion", "1.15.0"],
    ["ProductName", "Brindlewharf Invoice Import"],
    ["ProductVersion", "1.15.0"],
  ]) {
    // Key, NUL and padding to a four-byte boundary, then the value.
    assert.match(text, new RegExp(`${key}\0+${value}\0`));
  }
});
