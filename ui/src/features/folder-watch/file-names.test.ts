import { afterEach, describe, expect, test } from "vitest";
import {
  cleanFileName,
  cleanNamePart,
  failedFileName,
  joinPath,
  processedFileName,
  processedMonthFolders,
} from "@/features/folder-watch/file-names";
import type { ImportBatch } from "@/features/invoice-imports/types";

function batch(fields: Partial<ImportBatch>): ImportBatch {
  return {
    id: "b-1",
    status: "Ready",
    sourceFileName: "a.pdf",
    matchedCount: 0,
    exceptionCount: 0,
    ...fields,
  };
}

describe("cleanNamePart and cleanFileName", () => {
  test.each([
    ["  Fresh & Co. Ltd  ", "Fresh-Co.-Ltd", "Fresh-Co.-Ltd"],
    ["#//#", "", "invoice"],
    ["Scan 01.PDF", "Scan-01.PDF", "Scan-01.PDF"],
    ["Café", "Caf", "Caf"],
    ["Crème brûlée", "Cr-me-br-l-e", "Cr-me-br-l-e"],
    ["../../etc/passwd", "..-..-etc-passwd", "..-..-etc-passwd"],
    ["C:\\Users\\ann", "C-Users-ann", "C-Users-ann"],
    ["--a_b--", "a_b", "a_b"],
    ["", "", "invoice"],
    [null, "", "invoice"],
    [undefined, "", "invoice"],
    [`${"a".repeat(79)} b`, `${"a".repeat(79)}-`, `${"a".repeat(79)}-`],
    ["x".repeat(100), "x".repeat(80), "x".repeat(80)],
  ])("%j gives the part %j and the file name %j", (text, part, fileName) => {
    expect(cleanNamePart(text)).toBe(part);
    expect(cleanFileName(text)).toBe(fileName);
  });
});

describe("joinPath", () => {
  test.each([
    [["C:\\Invoices\\Inbox\\", "a.pdf"], "C:\\Invoices\\Inbox\\a.pdf"],
    [["/srv/in", "a.pdf"], "/srv/in/a.pdf"],
    [["/srv/in/", "/2025/", "03", "b.pdf"], "/srv/in/2025/03/b.pdf"],
    [["/srv/in", "", "a.pdf"], "/srv/in/a.pdf"],
    [["D:\\Done", "2025", "03"], "D:\\Done\\2025\\03"],
    [["/srv/a\\b", "c.pdf"], "/srv/a\\b\\c.pdf"],
    [["", "/srv", "x"], "/srv/x"],
  ])("%j gives %j", (parts, path) => {
    expect(joinPath(...parts)).toBe(path);
  });
});

describe("processedFileName", () => {
  test.each([
    [
      { supplierSlug: "northfield", extractedInvoiceNumber: "INV/2025/001" },
      "northfield-INV-2025-001.pdf",
    ],
    [
      {
        supplierSlug: "  ",
        extractedSupplierName: "Fresh & Co. Ltd",
        extractedInvoiceNumber: "42",
      },
      "Fresh-Co.-Ltd-42.pdf",
    ],
    [{ extractedSupplierName: "***", extractedInvoiceNumber: "42" }, "unknown-42.pdf"],
    [{ supplierSlug: "acme", extractedInvoiceNumber: null }, "acme-b-1.pdf"],
    [{ supplierSlug: "acme" }, "acme-b-1.pdf"],
    [{ supplierSlug: "acme", extractedInvoiceNumber: "" }, "acme-invoice.pdf"],
    [{ supplierSlug: "acme", extractedInvoiceNumber: "#/#" }, "acme-invoice.pdf"],
  ])("%j gives %j", (fields, name) => {
    expect(processedFileName(batch(fields))).toBe(name);
  });

  test("a taken name gets the milliseconds before the extension", () => {
    const fields = { supplierSlug: "northfield", extractedInvoiceNumber: "INV/2025/001" };
    expect(processedFileName(batch(fields), 1741356309123)).toBe(
      "northfield-INV-2025-001-1741356309123.pdf",
    );
  });
});

describe("processedMonthFolders", () => {
  const originalZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalZone;
  });

  const now = new Date(2026, 10, 20, 12);

  test.each([
    ["UTC", "2025-03-14", ["2025", "03"]],
    ["UTC", "2025-12-31T23:30:00", ["2025", "12"]],
    ["America/New_York", "2025-03-01", ["2025", "02"]],
    ["Europe/London", "2025-03-01", ["2025", "03"]],
    ["Asia/Tokyo", "2025-02-28T20:00:00Z", ["2025", "03"]],
    ["UTC", null, ["2026", "11"]],
    ["UTC", "", ["2026", "11"]],
    ["UTC", "not a date", ["2026", "11"]],
  ])("in %s the invoice date %j files under %j", (zone, invoiceDate, folders) => {
    process.env.TZ = zone;
    const current = zone === "UTC" ? new Date(Date.UTC(2026, 10, 20, 12)) : now;
    expect(processedMonthFolders(batch({ extractedInvoiceDate: invoiceDate }), current)).toEqual(
      folders,
    );
  });
});

describe("failedFileName", () => {
  test.each([
    ["Scan 01.PDF", "2025-03-07T14-05-09-123Z-Scan-01.PDF"],
    ["../evil.pdf", "2025-03-07T14-05-09-123Z-..-evil.pdf"],
    ["???.pdf", "2025-03-07T14-05-09-123Z-.pdf"],
    [`${"n".repeat(90)}.pdf`, `2025-03-07T14-05-09-123Z-${"n".repeat(80)}`],
  ])("%j fails as %j", (name, failedName) => {
    expect(failedFileName(name, new Date("2025-03-07T14:05:09.123Z"))).toBe(failedName);
  });
});
