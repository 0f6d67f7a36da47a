import { describe, expect, it } from "vitest";
import { formatDateTime, formatMoney, formatPercent, shortId } from "./format";

describe("formatting", () => {
  it.each([
    [1234.5, "£1,234.50"],
    [0, "£0.00"],
    [-5, "-£5.00"],
    [null, "-"],
    [undefined, "-"],
  ])("formatMoney(%s) is %s", (amount, expected) => {
    expect(formatMoney(amount)).toBe(expected);
  });

  it.each([
    [0.875, "88%"],
    [1, "100%"],
    [0, "0%"],
    [0.285, "29%"],
    [0.004, "0%"],
    [null, "-"],
    [undefined, "-"],
  ])("formatPercent(%s) is %s", (fraction, expected) => {
    expect(formatPercent(fraction)).toBe(expected);
  });

  it("formats a date-time in local time with the en-GB medium date and short time", () => {
    const local = new Date(2026, 11, 14, 18, 40);
    expect(formatDateTime(local.toISOString())).toBe("14 Dec 2026, 18:40");
  });

  it.each([null, undefined, ""])("formatDateTime(%j) is -", (value) => {
    expect(formatDateTime(value)).toBe("-");
  });

  it("shows a text that is not a date unchanged rather than stopping the page", () => {
    expect(formatDateTime("soon")).toBe("soon");
  });

  it.each([
    ["3f2a9c41-77e0-4c1b-9a55-1d2e3f4a5b6c", "3f2a9c41"],
    ["12345678", "12345678"],
    ["abc", "abc"],
  ])("shortId(%s) is %s", (id, expected) => {
    expect(shortId(id)).toBe(expected);
  });
});
