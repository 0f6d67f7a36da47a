import { memo } from "react";
import type { ImportLine } from "@/features/invoice-imports/types";
import { ExceptionLineRow, SavingContext } from "@/features/review/exception-line-row";
import { sameRowProps } from "@/features/review/row-props";

export interface ExceptionListProps {
  lines: ImportLine[];
  selectedLineId: string;
  saving: boolean;
  onSelect: (lineId: string) => void;
  onAccept: (line: ImportLine) => void;
  onResolve: (line: ImportLine) => void;
}

interface ExceptionListRowProps {
  line: ImportLine;
  selected: boolean;
  onSelect: (lineId: string) => void;
  onAccept: (line: ImportLine) => void;
  onResolve: (line: ImportLine) => void;
}

const ExceptionListRow = memo(function ExceptionListRow({
  line,
  selected,
  onSelect,
  onAccept,
  onResolve,
}: ExceptionListRowProps) {
  return (
    <ExceptionLineRow
      line={line}
      selected={selected}
      onSelect={() => onSelect(line.id)}
      onAccept={() => onAccept(line)}
      onResolve={() => onResolve(line)}
    />
  );
}, sameRowProps);

/** The lines that need review, in the order given, or a note that there are none. */
export function ExceptionList({ lines, selectedLineId, saving, ...callbacks }: ExceptionListProps) {
  if (lines.length === 0) {
    return (
      <div className="flex h-40 items-center justify-center rounded-lg border border-dashed text-sm text-muted-foreground">
        No exception lines.
      </div>
    );
  }
  return (
    <SavingContext value={saving}>
      {lines.map((line) => (
        <ExceptionListRow
          key={line.id}
          line={line}
          selected={line.id === selectedLineId}
          {...callbacks}
        />
      ))}
    </SavingContext>
  );
}
