import { Check, PackagePlus } from "lucide-react";
import { createContext, useContext } from "react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import type { ImportLine } from "@/features/invoice-imports/types";
import { LineRow } from "@/features/review/line-row";
import { formatPercent } from "@/lib/format";

/**
 * Whether a resolve, commit or cancel is under way. Only the "Accept suggestion" buttons read it,
 * so that its start and end re-render those buttons and no whole row.
 */
export const SavingContext = createContext(false);

export interface ExceptionLineRowProps {
  line: ImportLine;
  selected: boolean;
  onSelect: () => void;
  onAccept: () => void;
  onResolve: () => void;
}

function AcceptSuggestionButton({ onAccept }: { onAccept: () => void }) {
  const saving = useContext(SavingContext);
  return (
    <Button type="button" size="sm" disabled={saving} onClick={onAccept}>
      <Check />
      Accept suggestion
    </Button>
  );
}

/** A line that needs review, with its suggestion's confidence and the ways to settle it. */
export function ExceptionLineRow({
  line,
  selected,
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
          {line.suggestedSupplierOfferId && <AcceptSuggestionButton onAccept={onAccept} />}
          <Button type="button" variant="outline" size="sm" onClick={onResolve}>
            <PackagePlus />
            Resolve
          </Button>
        </>
      }
    />
  );
}
