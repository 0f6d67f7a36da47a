import type { KeyboardEvent } from "react";

/**
 * The keydown handler of an element that acts as a button without being one, such as a row that
 * opens or selects what it shows: Enter and Space run `onActivate`, as they would on a button.
 */
export function onActivationKeys(onActivate: () => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    // A key already taken by someone else (a barcode scanner's Enter, say) activates nothing.
    if (event.defaultPrevented || (event.key !== "Enter" && event.key !== " ")) return;
    // Space on the element itself would scroll its list; a button inside keeps its own behaviour.
    if (event.target === event.currentTarget) event.preventDefault();
    onActivate();
  };
}
