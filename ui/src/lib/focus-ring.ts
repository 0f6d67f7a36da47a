/**
 * The theme's focus ring, shown on keyboard focus in place of the engine's outline: 1 px in the
 * ring colour.
 */
export const focusRing = "focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring";

/** The same ring drawn inside the element, for one whose edges a scrolling list would clip. */
export const focusRingInside = `${focusRing} focus-visible:ring-inset`;

/**
 * The ring as a 1 px outline in the ring colour, for what the engine paints no box shadow on: a
 * native checkbox, a table row. Callers place it with an outline offset.
 */
export const focusOutline =
  "focus-visible:outline focus-visible:outline-1 focus-visible:outline-ring";
