import { invoke, isHostRuntime } from "@/boot/host-bridge";

/** "#rrggbb" of an opaque computed colour ("rgb(r, g, b)"), or null for anything else. */
export function opaqueHexColour(computed: string): string | null {
  const match =
    /^rgba?\((\d+(?:\.\d+)?), (\d+(?:\.\d+)?), (\d+(?:\.\d+)?)(?:, (\d+(?:\.\d+)?))?\)$/.exec(
      computed,
    );
  if (!match || (match[4] !== undefined && Number(match[4]) !== 1)) return null;
  const channels = match.slice(1, 4).map((channel) => Math.min(255, Math.round(Number(channel))));
  return `#${channels.map((channel) => channel.toString(16).padStart(2, "0")).join("")}`;
}

/**
 * Tells the host the background that the theme paints, once the style sheet applies, so that its
 * next window starts in this colour rather than in another theme's. Never rejects: without it the
 * host keeps the colour it has.
 */
export async function rememberPageBackground(): Promise<void> {
  if (!isHostRuntime()) return;
  const colour = opaqueHexColour(getComputedStyle(document.body).backgroundColor);
  if (!colour) return;
  try {
    await invoke("page_background_save", { color: colour });
  } catch {
    // The host keeps its earlier colour.
  }
}
