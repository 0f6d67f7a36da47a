import type { ReactNode } from "react";
import { Badge } from "@/components/ui/badge";
import type { ImportLine } from "@/features/invoice-imports/types";
import { onActivationKeys } from "@/lib/activation-keys";
import { formatMoney } from "@/lib/format";
import { focusRingInside } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

export interface LineRowProps {
  line: ImportLine;
  selected: boolean;
  onSelect: () => void;
  /** The buttons at the row's right. */
  action: ReactNode;
}

function shown(value: number | null | undefined): string {
  return value === null || value === undefined ? "-" : String(value);
}

/** One invoice line; choosing it selects the line for barcode scans. */
export function LineRow({ line, selected, onSelect, action }: LineRowProps) {
  return (
    <div
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      onClick={onSelect}
      onKeyDown={onActivationKeys(onSelect)}
      // Rings inside the row: the scrolling panel clips the row's sides. The focus ring is the
      // wider one, so that it shows on the selected row too.
      className={joinClasses(
        "grid w-full gap-3 px-4 py-3 text-left md:grid-cols-[minmax(0,1fr)_auto]",
        focusRingInside,
        "focus-visible:ring-2",
        selected ? "bg-muted ring-1 ring-inset ring-ring" : "hover:bg-muted/50",
      )}
    >
      <div className="min-w-0">
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-sm font-medium">Line {line.lineNumber}</span>
          <Badge variant="secondary">{line.matchStatus}</Badge>
          {line.exceptionReason && <Badge variant="outline">{line.exceptionReason}</Badge>}
        </div>
        <p className="mt-1 truncate text-sm">{line.description || "No description"}</p>
        <div className="mt-1 flex flex-wrap gap-x-4 gap-y-1 text-xs text-muted-foreground">
          <span>Code {line.supplierItemCode || "-"}</span>
          <span>Pack {shown(line.resolvedUnitsPerPack ?? line.packSizeUnits)}</span>
          <span>Qty {shown(line.resolvedQuantityPacks ?? line.quantity)}</span>
          <span>Cost {formatMoney(line.unitPrice)}</span>
          {line.suggestedName && <span>Suggestion {line.suggestedName}</span>}
        </div>
      </div>
      <div
        className="flex flex-wrap items-start justify-end gap-2"
        onClick={(event) => event.stopPropagation()}
      >
        {action}
      </div>
    </div>
  );
}
