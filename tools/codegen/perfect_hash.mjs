// A perfect-hash index over the page paths: the first seed under which the hash puts every path
// in a slot of its own. FNV-1a, then a finaliser so that the low bits used for the slot depend on
// every bit of the seed. Must match bw::page_path_hash.

export function pagePathHash(seed, path) {
  let hash = (2166136261 ^ seed) >>> 0;
  for (const byte of Buffer.from(path, 'utf8')) {
    hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  }
  hash = Math.imul(hash ^ (hash >>> 16), 0x85ebca6b) >>> 0;
  hash = Math.imul(hash ^ (hash >>> 13), 0xc2b2ae35) >>> 0;
  return (hash ^ (hash >>> 16)) >>> 0;
}

export function buildPerfectHash(paths) {
  let size = 1;
  while (size < paths.length * 2) size *= 2;
  for (let seed = 0; seed < 1 << 20; seed++) {
    const slots = new Array(size).fill(-1);
    const placed = paths.every((path, index) => {
      const slot = pagePathHash(seed, path) % size;
      if (slots[slot] !== -1) return false;
      slots[slot] = index;
      return true;
    });
    if (placed) return { seed, slots };
  }
  throw new Error('no perfect hash seed found');
}
