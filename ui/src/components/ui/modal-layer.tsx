import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { FOCUSABLE, focusIsLost, focusable, rememberFocusPlace } from "@/lib/focus-place";
import { joinClasses } from "@/lib/join-classes";

const IN_FRONT_OF_MODALS = "data-in-front-of-modals";
/** Marks a layer shown in front of modals (the toasts), which stays usable while one is open. */
export const inFrontOfModals = { [IN_FRONT_OF_MODALS]: "" };

/** What Tab reaches inside `panel`, in document order. */
function tabbables(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll(FOCUSABLE)].filter(
    (element): element is HTMLElement =>
      focusable(element) &&
      element.tabIndex >= 0 &&
      !(element instanceof HTMLInputElement && element.type === "hidden"),
  );
}

/**
 * Where Tab (or Shift+Tab when `backwards`) goes from the stop at `at` (-1: none of them has the
 * focus) when it would leave the stops; undefined while it stays among them.
 */
function wrapTarget(stops: HTMLElement[], at: number, backwards: boolean) {
  if (at === -1) return backwards ? stops.at(-1) : stops[0];
  if (backwards) return at === 0 ? stops.at(-1) : undefined;
  return at === stops.length - 1 ? stops[0] : undefined;
}

/**
 * Makes everything outside `layer` inert, down the whole way from the body, also what appears
 * there while the layer is up; undoes it on the returned call.
 */
function makeOthersInert(layer: HTMLElement): () => void {
  const madeInert = new Set<Element>();
  const levels: HTMLElement[] = [];
  for (let node = layer; node.parentElement; node = node.parentElement) {
    levels.push(node);
    if (node.parentElement === document.body) break;
  }
  function mark() {
    for (const kept of levels) {
      for (const other of kept.parentElement?.children ?? []) {
        if (other === kept || other.hasAttribute("inert") || other.hasAttribute(IN_FRONT_OF_MODALS))
          continue;
        other.setAttribute("inert", "");
        madeInert.add(other);
      }
    }
  }
  mark();
  const observer = new MutationObserver(mark);
  for (const kept of levels) {
    if (kept.parentElement) observer.observe(kept.parentElement, { childList: true });
  }
  return () => {
    observer.disconnect();
    for (const element of madeInert) element.removeAttribute("inert");
  };
}

export interface ModalLayerProps {
  /** The id of the panel's title. */
  labelledBy: string;
  /** Classes of the panel. */
  className?: string;
  children: ReactNode;
}

/**
 * A modal panel over the whole window. It takes the focus when it opens; while it is open Tab
 * and Shift+Tab go round inside it and nothing behind it takes the focus or the pointer; when it
 * closes the focus goes back to where it was before, or to what took that place. Keys still reach
 * listeners on the window. Only its owner closes it: no backdrop click, no Escape.
 */
export function ModalLayer({ labelledBy, className, children }: ModalLayerProps) {
  const layer = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // Taken while rendering, before the panel has the focus.
  const [opener] = useState(() => rememberFocusPlace(document.activeElement ?? document.body));

  useLayoutEffect(() => {
    const layerElement = layer.current;
    const panelElement = panel.current;
    if (!layerElement || !panelElement) return;
    const undoInert = makeOthersInert(layerElement);
    panelElement.focus();

    const keepTabInside = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
      const stops = tabbables(panelElement);
      const at = stops.indexOf(document.activeElement as HTMLElement);
      const wrapped = wrapTarget(stops, at, event.shiftKey);
      // Between two stops the browser moves the focus on by itself.
      if (at !== -1 && wrapped === undefined) return;
      event.preventDefault();
      // A move by Tab, so it shows the ring as the engine's own moves do.
      (wrapped ?? panelElement).focus({ focusVisible: true });
    };
    document.addEventListener("keydown", keepTabInside, true);

    return () => {
      document.removeEventListener("keydown", keepTabInside, true);
      undoInert();
      // After the whole change is in the document: what opened the layer may leave with it.
      queueMicrotask(() => {
        if (!layerElement.isConnected && focusIsLost()) opener.restore();
      });
    };
  }, [opener]);

  return (
    <div
      ref={layer}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        className={joinClasses("outline-none", className)}
      >
        {children}
      </div>
    </div>
  );
}
