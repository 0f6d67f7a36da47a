import type { ReactNode } from "react";
import { focusRingInside } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

/** A short scrolling list of search results to choose from. */
export function PickList({ children }: { children: ReactNode }) {
  return <div className="max-h-56 overflow-y-auto rounded-md border">{children}</div>;
}

export interface PickItemProps {
  selected: boolean;
  onPick: () => void;
  children: ReactNode;
}

export function PickItem({ selected, onPick, children }: PickItemProps) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onPick}
      // The ring inside: the list's rounded, scrolling box clips the item's edges.
      className={joinClasses(
        "w-full px-3 py-2 text-left text-sm hover:bg-muted",
        focusRingInside,
        selected && "bg-muted",
      )}
    >
      {children}
    </button>
  );
}
