/**
 * The number a field's text holds, or undefined when it is blank or not a finite number. The web
 * platform's own conversion decides, so 1e3 and 0x10 count and 1,5 or £3 do not.
 */
export function optionalNumber(text: string): number | undefined {
  if (text.trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}
