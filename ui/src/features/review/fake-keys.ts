// Key events with chosen time stamps, as a keyboard-wedge scanner would send them.
import { act } from "@testing-library/react";

export function pressKey(
  key: string,
  timeStamp: number,
  target: EventTarget = document.body,
  init: KeyboardEventInit = {},
): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, "timeStamp", { value: timeStamp });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

/** Types `text` `gap` ms apart from `start`, then Enter after the same gap; returns the Enter. */
export function typeBurst(
  text: string,
  { start = 1000, gap = 10, target }: { start?: number; gap?: number; target?: EventTarget } = {},
): KeyboardEvent {
  [...text].forEach((key, index) => pressKey(key, start + index * gap, target));
  return pressKey("Enter", start + text.length * gap, target);
}
