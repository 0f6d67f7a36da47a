import { describe, expect, test } from "vitest";
import { encodeFormData } from "./multipart";

describe("encodeFormData", () => {
  test("writes text and file entries in order with the boundary", async () => {
    const form = new FormData();
    form.append("note", "line 1\nline 2");
    form.append(
      "file",
      new File([new Uint8Array([0x25, 0x50, 0x00, 0xff])], 'a "b".pdf', {
        type: "application/pdf",
      }),
    );
    form.append("raw", new Blob(["x"]), "blob.bin");

    const { contentType, body } = await encodeFormData(form, "XYZ");

    expect(contentType).toBe("multipart/form-data; boundary=XYZ");
    const expected = [
      '--XYZ\r\nContent-Disposition: form-data; name="note"\r\n\r\nline 1\r\nline 2\r\n',
      '--XYZ\r\nContent-Disposition: form-data; name="file"; filename="a %22b%22.pdf"\r\nContent-Type: application/pdf\r\n\r\n',
      "\u0025\u0050\u0000\u00ff",
      "\r\n",
      '--XYZ\r\nContent-Disposition: form-data; name="raw"; filename="blob.bin"\r\nContent-Type: application/octet-stream\r\n\r\nx\r\n',
      "--XYZ--\r\n",
    ];
    const latin1 = Array.from(body, (byte) => String.fromCharCode(byte)).join("");
    expect(latin1).toBe(expected.join(""));
  });

  test("draws a fresh boundary for each form", async () => {
    const first = await encodeFormData(new FormData());
    const second = await encodeFormData(new FormData());
    expect(first.contentType).not.toBe(second.contentType);
  });
});
