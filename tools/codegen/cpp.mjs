// Writers of C++ literals.

export function cppString(text) {
  return JSON.stringify(text).replace(/\?/g, '\\?');
}

export function cppBytes(buffer) {
  const lines = [];
  for (let i = 0; i < buffer.length; i += 24) {
    lines.push(Array.from(buffer.subarray(i, i + 24), (b) => `${b}`).join(','));
  }
  return `{\n${lines.join(',\n')}\n}`;
}
