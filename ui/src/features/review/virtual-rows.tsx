import {
  defaultRangeExtractor,
  observeElementRect,
  useVirtualizer,
  type Range,
  type Rect,
} from "@tanstack/react-virtual";
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type ReactNode,
} from "react";
import { focusIsLost, rememberFocusPlace, type FocusPlace } from "@/lib/focus-place";

// Taken for a panel that has no height yet (not laid out, or hidden): a tall window's worth of
// rows is drawn at once, and the panel's own height replaces it once it has one.
const UNSIZED_VIEWPORT: Rect = { width: 0, height: 1200 };
// Rows drawn beyond each edge of the view: Tab from the last drawn row reaches the next one,
// which scrolling it into view then draws.
const OVERSCAN = 4;

/** The nearest box around `element` that scrolls, else the document's. */
function scrollingAncestor(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return document.documentElement;
}

/**
 * Where `list` starts within what its scroll box scrolls, measured once drawn and again whenever
 * a box in the scroll box (a list above it, say) changes size.
 */
function useOffsetWithin(
  list: { current: HTMLElement | null },
  scroller: () => HTMLElement | null,
) {
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const element = list.current;
    const box = scroller();
    if (!element || !box) return;
    const measure = () =>
      setOffset(
        Math.round(
          element.getBoundingClientRect().top -
            box.getBoundingClientRect().top +
            box.scrollTop -
            box.clientTop,
        ),
      );
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    for (const child of box.children) observer.observe(child);
    return () => observer.disconnect();
  }, [list, scroller]);
  return offset;
}

export interface VirtualRowsProps<Item> {
  items: readonly Item[];
  itemKey: (item: Item) => string;
  /** The height in pixels of a row not drawn yet. */
  estimatedHeight: number;
  /** Pixels between two rows. */
  gap?: number;
  /** Classes of the box around the row at this index. */
  rowClassName?: (index: number) => string | undefined;
  children: (item: Item) => ReactNode;
}

/**
 * A long list that draws only the rows in and near the view of the scroll box around it,
 * at their places, so that a list of thousands costs what a screenful does. The row that has
 * the keyboard focus stays drawn wherever the view goes; when it leaves the list, the focus goes
 * to the row that took its place, or to the box around the list when none is left.
 */
export function VirtualRows<Item>({
  items,
  itemKey,
  estimatedHeight,
  gap = 0,
  rowClassName,
  children,
}: VirtualRowsProps<Item>) {
  const list = useRef<HTMLDivElement | null>(null);
  const scrollBox = useRef<HTMLElement | null>(null);
  // Found on first use, when the list is in the document; the virtualizer asks for it only then.
  const scroller = useCallback(() => {
    if (!scrollBox.current && list.current) scrollBox.current = scrollingAncestor(list.current);
    return scrollBox.current;
  }, []);
  const offset = useOffsetWithin(list, scroller);
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const focusedIndex =
    focusedKey === null ? -1 : items.findIndex((item) => itemKey(item) === focusedKey);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (focusedIndex < 0 || indexes.includes(focusedIndex)) return indexes;
      return [...indexes, focusedIndex].sort((a, b) => a - b);
    },
    [focusedIndex],
  );

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: scroller,
    estimateSize: () => estimatedHeight,
    getItemKey: (index) => {
      const item = items[index];
      return item === undefined ? index : itemKey(item);
    },
    overscan: OVERSCAN,
    gap,
    scrollMargin: offset,
    rangeExtractor,
    initialRect: UNSIZED_VIEWPORT,
    observeElementRect: (instance, report) =>
      observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : UNSIZED_VIEWPORT)),
  });

  // Where the focus was in the list, kept when it went nowhere (its element left the document).
  const focusPlace = useRef<FocusPlace | null>(null);

  function handleFocus(event: FocusEvent<HTMLDivElement>) {
    const row = (event.target as Element).closest("[data-row-key]");
    setFocusedKey(row?.getAttribute("data-row-key") ?? null);
    focusPlace.current = rememberFocusPlace(event.target);
  }

  function handleBlur(event: FocusEvent<HTMLDivElement>) {
    const next = event.relatedTarget as Node | null;
    if (event.currentTarget.contains(next)) return;
    setFocusedKey(null);
    if (next) focusPlace.current = null;
  }

  useLayoutEffect(() => {
    const place = focusPlace.current;
    if (!place || place.element.isConnected || !focusIsLost()) return;
    focusPlace.current = null;
    place.restore();
  }, [items]);

  // The whole list leaves when its last row does; the box that shows instead is in the document
  // only once this change is.
  useLayoutEffect(
    () => () => {
      const place = focusPlace.current;
      if (!place || !list.current?.contains(document.activeElement)) return;
      queueMicrotask(() => {
        if (!place.element.isConnected && focusIsLost()) place.restore();
      });
    },
    [],
  );

  return (
    <div
      ref={list}
      onFocus={handleFocus}
      onBlur={handleBlur}
      style={{ position: "relative", height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((row) => {
        const item = items[row.index];
        if (item === undefined) return null;
        return (
          <div
            key={row.key}
            ref={virtualizer.measureElement}
            data-index={row.index}
            data-row-key={row.key}
            className={rowClassName?.(row.index)}
            style={{ position: "absolute", top: row.start - offset, left: 0, width: "100%" }}
          >
            {children(item)}
          </div>
        );
      })}
    </div>
  );
}
