// Reads the parts of a multipart/form-data body; enough for one file upload.
import { HttpError } from './http.mjs';

function boundaryOf(contentType) {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!/^multipart\/form-data/i.test(contentType ?? '') || !match) {
    throw new HttpError(400, 'The upload must be multipart form data.');
  }
  return match[1] ?? match[2].trim();
}

function parseHeaders(text) {
  const headers = {};
  for (const line of text.split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

function dispositionParam(disposition, key) {
  const match = new RegExp(`(?:^|;)\\s*${key}="([^"]*)"`, 'i').exec(disposition ?? '');
  return match ? match[1] : null;
}

export function parseMultipart(contentType, body) {
  const delimiter = Buffer.from(`--${boundaryOf(contentType)}`);
  const parts = [];
  let start = body.indexOf(delimiter);
  while (start !== -1) {
    const afterDelimiter = start + delimiter.length;
    if (body.subarray(afterDelimiter, afterDelimiter + 2).toString() === '--') break;
    const headerEnd = body.indexOf('\r\n\r\n', afterDelimiter);
    const next = body.indexOf(delimiter, afterDelimiter);
    if (headerEnd === -1 || next === -1) throw new HttpError(400, 'The multipart body is malformed.');
    const headers = parseHeaders(body.subarray(afterDelimiter + 2, headerEnd).toString('utf8'));
    parts.push({
      name: dispositionParam(headers['content-disposition'], 'name'),
      fileName: dispositionParam(headers['content-disposition'], 'filename'),
      contentType: headers['content-type'] ?? null,
      data: body.subarray(headerEnd + 4, next - 2), // the CRLF before the next delimiter is not data
    });
    start = next;
  }
  return parts;
}
