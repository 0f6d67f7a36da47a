// Formatting for the en-GB locale: money in pounds sterling, date-times in local time, fractions as
// whole percentages. Absent values show as "-".

const EMPTY = "-";

const money = new Intl.NumberFormat("en-GB", { style: "currency", currency: "GBP" });
const dateTime = new Intl.DateTimeFormat("en-GB", { dateStyle: "medium", timeStyle: "short" });

export function formatMoney(amount: number | null | undefined): string {
  return amount === null || amount === undefined ? EMPTY : money.format(amount);
}

/** A server date-time text (ISO 8601) in local time; a text that is not a date shows unchanged. */
export function formatDateTime(value: string | null | undefined): string {
  if (value === null || value === undefined || value === "") return EMPTY;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : dateTime.format(date);
}

/** A fraction from 0 to 1 as a whole percentage, halves rounded upward (0.875 gives 88%). */
export function formatPercent(fraction: number | null | undefined): string {
  return fraction === null || fraction === undefined
    ? EMPTY
    : `${Math.round(Number((fraction * 100).toPrecision(12)))}%`;
}

/** The first 8 characters of a longer identifier; shorter ones unchanged. */
export function shortId(id: string): string {
  return id.length > 8 ? id.slice(0, 8) : id;
}
