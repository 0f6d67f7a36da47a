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

// A JSON value as a C++ expression that builds it, so nothing is parsed when the program starts.
export function cppJson(value) {
  if (value === null) return 'Json(nullptr)';
  if (Array.isArray(value)) return `Json::array({${value.map(cppJson).join(', ')}})`;
  switch (typeof value) {
    case 'boolean':
      return `Json(${value})`;
    case 'number':
      return Number.isInteger(value) ? `Json(${value})` : `Json(${JSON.stringify(value)})`;
    case 'string':
      return `Json(${cppString(value)})`;
    default: {
      const members = Object.entries(value).map(([key, member]) => `{${cppString(key)}, ${cppJson(member)}}`);
      return `Json::object({${members.join(', ')}})`;
    }
  }
}
