import { FileText } from "lucide-react";
import { StatusBadge } from "@/features/batches/status-badge";
import { supplierDisplayName } from "@/features/batches/supplier-display-name";
import type { ImportBatch } from "@/features/invoice-imports/types";
import { onActivationKeys } from "@/lib/activation-keys";
import { focusOutline } from "@/lib/focus-ring";
import { formatDateTime, formatMoney, formatPercent } from "@/lib/format";

const COLUMNS = ["Supplier", "Invoice", "Status", "Lines", "Confidence", "Created"];
// The focused row's ring is an outline drawn just inside it: WebKit paints no box-shadow on a
// table row, and the table's rounded box clips what lies outside the row.
const ROW_CLASSES = `cursor-pointer border-t hover:bg-muted/40 ${focusOutline} focus-visible:-outline-offset-1`;

/**
 * The batches in the server's order; a click anywhere on a row, or Enter or Space on a row that
 * has the focus, opens that batch.
 */
export function BatchesTable({
  batches,
  onOpen,
}: {
  batches: ImportBatch[];
  onOpen: (batchId: string) => void;
}) {
  return (
    <div className="overflow-hidden rounded-lg border">
      <table className="w-full text-sm">
        <thead className="bg-muted/60 text-left text-xs uppercase text-muted-foreground">
          <tr>
            {COLUMNS.map((column) => (
              <th key={column} className="px-4 py-3 font-medium">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {batches.map((batch) => (
            <tr
              key={batch.id}
              tabIndex={0}
              onClick={() => onOpen(batch.id)}
              onKeyDown={onActivationKeys(() => onOpen(batch.id))}
              className={ROW_CLASSES}
            >
              <td className="px-4 py-3">
                <div className="flex items-center gap-2">
                  <FileText className="h-4 w-4 text-muted-foreground" />
                  <div>
                    <div className="font-medium">{supplierDisplayName(batch)}</div>
                    <div className="text-xs text-muted-foreground">{batch.sourceFileName}</div>
                  </div>
                </div>
              </td>
              <td className="px-4 py-3">
                <div>{batch.extractedInvoiceNumber ?? "-"}</div>
                <div className="text-xs text-muted-foreground">
                  {formatMoney(batch.extractedGrossTotal)}
                </div>
              </td>
              <td className="px-4 py-3">
                <StatusBadge status={batch.status} />
              </td>
              <td className="px-4 py-3">
                {batch.matchedCount} ready
                <span className="mx-2 text-muted-foreground">/</span>
                {batch.exceptionCount} review
              </td>
              <td className="px-4 py-3">{formatPercent(batch.overallConfidence)}</td>
              <td className="px-4 py-3 text-muted-foreground">{formatDateTime(batch.createdAt)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
