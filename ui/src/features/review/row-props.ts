import type { ImportLine } from "@/features/invoice-imports/types";

/**
 * Whether two answers hold the same line: every answer brings new line objects, so rows compare
 * the fields themselves (all of them, since the row's buttons hand the line on) rather than the
 * object.
 */
export function sameLineContent(a: ImportLine, b: ImportLine): boolean {
  if (a === b) return true;
  const fields = Object.keys(a) as (keyof ImportLine)[];
  if (fields.length !== Object.keys(b).length) return false;
  return fields.every((field) => Object.hasOwn(b, field) && Object.is(a[field], b[field]));
}

/** For `memo`: a row re-renders only when its line's content or one of its other props changed. */
export function sameRowProps<Props extends { line: ImportLine }>(
  prev: Props,
  next: Props,
): boolean {
  return (Object.keys(next) as (keyof Props)[]).every((prop) =>
    prop === "line" ? sameLineContent(prev.line, next.line) : Object.is(prev[prop], next[prop]),
  );
}
