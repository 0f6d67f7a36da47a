import { memo } from "react";
import { Button } from "@/components/ui/button";
import type { ImportLine } from "@/features/invoice-imports/types";
import { LineRow } from "@/features/review/line-row";
import { sameRowProps } from "@/features/review/row-props";
import { VirtualRows } from "@/features/review/virtual-rows";

export interface LinePanelProps {
  title: string;
  lines: ImportLine[];
  selectedLineId: string;
  onSelect: (lineId: string) => void;
  onResolve: (line: ImportLine) => void;
}

interface ReadyLineRowProps {
  line: ImportLine;
  selected: boolean;
  onSelect: (lineId: string) => void;
  onResolve: (line: ImportLine) => void;
}

const ReadyLineRow = memo(function ReadyLineRow({
  line,
  selected,
  onSelect,
  onResolve,
}: ReadyLineRowProps) {
  return (
    <LineRow
      line={line}
      selected={selected}
      onSelect={() => onSelect(line.id)}
      action={
        <Button type="button" variant="outline" size="sm" onClick={() => onResolve(line)}>
          Edit
        </Button>
      }
    />
  );
}, sameRowProps);

const ESTIMATED_ROW_HEIGHT = 89;
const lineKey = (line: ImportLine) => line.id;
// The 1 px rules between rows.
const ruleAboveAllButFirst = (index: number) => (index > 0 ? "border-t" : undefined);

/** A titled box of ready lines, each with "Edit" to change its resolution. */
export function LinePanel({ title, lines, selectedLineId, onSelect, onResolve }: LinePanelProps) {
  return (
    <div className="rounded-lg border">
      <div className="border-b px-4 py-3">
        <h2 className="text-sm font-medium">{title}</h2>
      </div>
      {lines.length === 0 ? (
        <p className="p-4 text-sm text-muted-foreground">No lines.</p>
      ) : (
        <VirtualRows
          items={lines}
          itemKey={lineKey}
          estimatedHeight={ESTIMATED_ROW_HEIGHT}
          rowClassName={ruleAboveAllButFirst}
        >
          {(line) => (
            <ReadyLineRow
              line={line}
              selected={line.id === selectedLineId}
              onSelect={onSelect}
              onResolve={onResolve}
            />
          )}
        </VirtualRows>
      )}
    </div>
  );
}
