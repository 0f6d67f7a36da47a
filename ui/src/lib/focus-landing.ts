import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { focusIsLost, focusable } from "@/lib/focus-place";

/** Marks a screen's heading, where the focus lands when the screen changes. */
export const SCREEN_HEADING = "data-screen-heading";

const MODAL = '[aria-modal="true"]';

function screenHeading(): HTMLElement | null {
  const heading = document.querySelector(`[${SCREEN_HEADING}]`);
  return heading && focusable(heading) ? heading : null;
}

/**
 * Where the focus goes when the element that held it has gone and nothing nearer took it: the
 * open modal, else the screen's heading, else the area that holds the screen.
 */
function landingPlace(area: HTMLElement | null): HTMLElement | null {
  const candidates = [document.querySelector(MODAL), screenHeading(), area];
  return (
    candidates.find((place): place is HTMLElement => place !== null && focusable(place)) ?? null
  );
}

/**
 * Decides where the focus goes when the page changes under it, so that it never stays on the body:
 *
 * - when `screen` changes, on the new screen's heading; until the screen shows one (while it loads
 *   its data), on `area`, the box that holds the screens, and then on the heading unless the user
 *   has moved the focus meanwhile;
 * - when the element that holds the focus leaves the document (a toast that closes, a view that
 *   gives way to a note) and nothing nearer takes the focus by the next task, on the open modal,
 *   else the screen's heading, else `area`. A press of the pointer that leaves the focus on the body
 *   is the user's own choice and is kept.
 *
 * The first screen shown takes nothing: the page has just started and the focus is nowhere yet.
 */
export function useFocusLanding(screen: string, area: RefObject<HTMLElement | null>) {
  const shownScreen = useRef(screen);

  useLayoutEffect(() => {
    if (shownScreen.current === screen) return;
    shownScreen.current = screen;
    const heading = screenHeading();
    if (heading) {
      heading.focus();
      return;
    }
    const holder = area.current;
    if (!holder) return;
    holder.focus();
    const waitForHeading = new MutationObserver(() => {
      if (document.activeElement !== holder && !focusIsLost()) {
        waitForHeading.disconnect();
        return;
      }
      const shown = screenHeading();
      if (!shown) return;
      waitForHeading.disconnect();
      shown.focus();
    });
    waitForHeading.observe(holder, { childList: true, subtree: true });
    return () => waitForHeading.disconnect();
  }, [screen, area]);

  useEffect(() => {
    let focused: Element | null = null;
    let check: ReturnType<typeof setTimeout> | undefined;
    const onFocusIn = (event: FocusEvent) => {
      focused = event.target as Element;
    };
    const onPointerDown = () => {
      focused = null;
    };
    // After the task that removed it: the dialog's return and a list's next row come first.
    const landIfLost = () => {
      check = undefined;
      if (focused && !focused.isConnected && focusIsLost()) landingPlace(area.current)?.focus();
    };
    const watchRemovals = new MutationObserver(() => {
      if (check === undefined && focused && !focused.isConnected) check = setTimeout(landIfLost);
    });
    watchRemovals.observe(document.body, { childList: true, subtree: true });
    document.addEventListener("focusin", onFocusIn);
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      watchRemovals.disconnect();
      clearTimeout(check);
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [area]);
}
