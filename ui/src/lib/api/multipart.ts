/**
 * Multipart form encoding of our own: the web view cannot read back a request body that holds a
 * file made in memory ("Unable to read form data blob"), so the page encodes forms itself.
 */

export interface EncodedForm {
  contentType: string;
  body: Uint8Array<ArrayBuffer>;
}

function randomBoundary(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `----FormBoundary${Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("")}`;
}

// Names and file names as the platform writes them in a header: line breaks and quotes escaped.
function headerText(text: string): string {
  return text.replace(/\n/g, "%0A").replace(/\r/g, "%0D").replace(/"/g, "%22");
}

const crlf = (text: string) => text.replace(/\r\n|\r|\n/g, "\r\n");

/** The form as multipart/form-data bytes, entries in order, files read whole. */
export async function encodeFormData(
  form: FormData,
  boundary = randomBoundary(),
): Promise<EncodedForm> {
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    const disposition = `--${boundary}\r\nContent-Disposition: form-data; name="${headerText(crlf(name))}"`;
    if (typeof value === "string") {
      parts.push(encoder.encode(`${disposition}\r\n\r\n${crlf(value)}\r\n`));
    } else {
      const type = value.type || "application/octet-stream";
      parts.push(
        encoder.encode(
          `${disposition}; filename="${headerText(value.name)}"\r\nContent-Type: ${type}\r\n\r\n`,
        ),
        new Uint8Array(await value.arrayBuffer()),
        encoder.encode("\r\n"),
      );
    }
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));

  const body = new Uint8Array(parts.reduce((size, part) => size + part.byteLength, 0));
  let offset = 0;
  for (const part of parts) {
    body.set(part, offset);
    offset += part.byteLength;
  }
  return { contentType: `multipart/form-data; boundary=${boundary}`, body };
}
