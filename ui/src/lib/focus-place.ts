/**
 * A list row, for finding the row that takes the place of one that left: an element with
 * `data-row-key` and its position as `data-index`, a child of its list.
 */
const ROW = "[data-row-key]";

export interface FocusPlace {
  /** The element that had the focus. */
  element: Element;
  /** Focuses the element again, or what stands nearest to where it stood. */
  restore: () => void;
}

/** Whether the focus is on nothing in particular, as after its element left the document. */
export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/** The elements that may take the focus, before the checks of `focusable`. */
export const FOCUSABLE = "[tabindex],a[href],button,input,select,textarea";

/** Whether `element` takes the focus now: not disabled, hidden or behind an inert box. */
export function focusable(element: Element): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    !element.closest("[inert],[hidden]") &&
    !(element as HTMLButtonElement).disabled &&
    element.matches(FOCUSABLE)
  );
}

/** The element itself when it takes the focus, else the first one inside it that does. */
function focusTarget(element: Element): HTMLElement | null {
  if (focusable(element)) return element;
  return (
    [...element.querySelectorAll(FOCUSABLE)].find((candidate): candidate is HTMLElement =>
      focusable(candidate),
    ) ?? null
  );
}

/**
 * Remembers where `element` stands, so that the focus can go back there later: to the element
 * while it is in the document; else, when its list row has left, to the row that took its place
 * (the next one, or the one before when it was the last); else to the nearest box around it that
 * is still there and takes the focus. The body is never chosen.
 */
export function rememberFocusPlace(element: Element): FocusPlace {
  const row = element.closest(ROW);
  const list = row?.parentElement ?? null;
  const index = Number(row?.getAttribute("data-index"));
  const around: Element[] = [];
  for (
    let node = element.parentElement;
    node && node !== document.body;
    node = node.parentElement
  ) {
    around.push(node);
  }

  function rowAt(position: number): HTMLElement | null {
    if (!list || !Number.isInteger(position) || position < 0) return null;
    const found = list.querySelector(`:scope > ${ROW}[data-index="${position}"]`);
    return found ? focusTarget(found) : null;
  }

  function target(): HTMLElement | null {
    if (element.isConnected && focusable(element)) return element;
    if (row && !row.isConnected && list?.isConnected) {
      const neighbour = rowAt(index) ?? rowAt(index - 1);
      if (neighbour) return neighbour;
    }
    return (around.find((node) => node.isConnected && focusable(node)) as HTMLElement) ?? null;
  }

  return { element, restore: () => target()?.focus() };
}
