import { Check, PackagePlus } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import type { ImportLine } from "@/features/invoice-imports/types";
import { LineRow } from "@/features/review/line-row";
import { formatPercent } from "@/lib/format";

export interface ExceptionLineRowProps {
  line: ImportLine;
  selected: boolean;
  saving: boolean;
  onSelect: () => void;
  onAccept: () => void;
  onResolve: () => void;
}

/** A line that needs review, with its suggestion's confidence and the ways to settle it. */
export function ExceptionLineRow({
  line,
  selected,
  saving,
  onSelect,
  onAccept,
  onResolve,
}: ExceptionLineRowProps) {
  return (
    <LineRow
      line={line}
      selected={selected}
      onSelect={onSelect}
      action={
        <>
          {line.suggestedConfidence !== null && line.suggestedConfidence !== undefined && (
            <Badge variant="outline">{formatPercent(line.suggestedConfidence)}</Badge>
          )}
          {line.suggestedSupplierOfferId && (
            <Button type="button" size="sm" disabled={saving} onClick={onAccept}>
              <Check />
              Accept suggestion
            </Button>
          )}
          <Button type="button" variant="outline" size="sm" onClick={onResolve}>
            <PackagePlus />
            Resolve
          </Button>
        </>
      }
    />
  );
}
