/**
 * A query string of the keys whose value is set (a non-empty text, a non-zero number), in the
 * given order, each value encoded as a URI component; the empty text when none is set.
 */
export function buildQuery(
  entries: [key: string, value: string | number | null | undefined][],
): string {
  const pairs = entries
    .filter(([, value]) => value !== undefined && value !== null && value !== "" && value !== 0)
    .map(([key, value]) => `${key}=${encodeURIComponent(String(value))}`);
  return pairs.length > 0 ? `?${pairs.join("&")}` : "";
}
