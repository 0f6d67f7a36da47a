import type { ImportBatch } from "@/features/invoice-imports/types";

const NAME_PART_LIMIT = 80;

/**
 * A text made safe as part of a file name: only ASCII letters, digits, ".", "_" and "-" remain,
 * so nothing from the server or the inbox can name another folder. May be empty.
 */
export function cleanNamePart(text: string | null | undefined): string {
  return (text ?? "")
    .trim()
    .replace(/[^A-Za-z0-9._-]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, NAME_PART_LIMIT);
}

export function cleanFileName(text: string | null | undefined): string {
  return cleanNamePart(text) || "invoice";
}

/** Joins folder and name parts with a backslash when any part holds one, else with "/". */
export function joinPath(...parts: string[]): string {
  const separator = parts.some((part) => part.includes("\\")) ? "\\" : "/";
  return parts
    .filter((part) => part !== "")
    .map((part, index) =>
      index === 0 ? part.replace(/[/\\]+$/, "") : part.replace(/^[/\\]+|[/\\]+$/g, ""),
    )
    .join(separator);
}

/** Year and two-digit month, in local time, of the invoice date or else of `now`. */
export function processedMonthFolders(batch: ImportBatch, now: Date): [string, string] {
  const invoiceDate = batch.extractedInvoiceDate ? new Date(batch.extractedInvoiceDate) : now;
  // A date text the platform cannot read falls back to the current month.
  const date = Number.isNaN(invoiceDate.getTime()) ? now : invoiceDate;
  return [String(date.getFullYear()), String(date.getMonth() + 1).padStart(2, "0")];
}

/** Supplier part, "-", number part and ".pdf"; with `takenAtMs`, that time before ".pdf". */
export function processedFileName(batch: ImportBatch, takenAtMs?: number): string {
  const supplier =
    cleanNamePart(batch.supplierSlug) || cleanNamePart(batch.extractedSupplierName) || "unknown";
  const number = cleanFileName(batch.extractedInvoiceNumber ?? batch.id);
  const suffix = takenAtMs === undefined ? "" : `-${takenAtMs}`;
  return `${supplier}-${number}${suffix}.pdf`;
}

/** The UTC time with ":" and "." made "-", "-" and the cleaned listed name. */
export function failedFileName(listedName: string, now: Date): string {
  const stamp = now.toISOString().replace(/[:.]/g, "-");
  return `${stamp}-${cleanFileName(listedName)}`;
}
