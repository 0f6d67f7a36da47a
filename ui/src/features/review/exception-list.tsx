import { memo } from "react";
import type { ImportLine } from "@/features/invoice-imports/types";
import { ExceptionLineRow, SavingContext } from "@/features/review/exception-line-row";
import { sameRowProps } from "@/features/review/row-props";
import { VirtualRows } from "@/features/review/virtual-rows";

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

const ESTIMATED_ROW_HEIGHT = 93;
const ROW_GAP = 12;
const lineKey = (line: ImportLine) => line.id;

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
      <VirtualRows
        items={lines}
        itemKey={lineKey}
        estimatedHeight={ESTIMATED_ROW_HEIGHT}
        gap={ROW_GAP}
      >
        {(line) => (
          <ExceptionListRow line={line} selected={line.id === selectedLineId} {...callbacks} />
        )}
      </VirtualRows>
    </SavingContext>
  );
}
