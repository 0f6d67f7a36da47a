// A perfect-hash index over the page paths: the first seed under which FNV-1a puts every path
// in a slot of its own. Must match bw::page_path_hash.

export function pagePathHash(seed, path) {
  let hash = (2166136261 ^ seed) >>> 0;
  for (const byte of Buffer.from(path, 'utf8')) {
    hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  }
  return hash;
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
