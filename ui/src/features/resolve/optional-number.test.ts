import { expect, test } from "vitest";
import { optionalNumber } from "@/features/resolve/optional-number";

test.each([
  ["", undefined],
  ["   ", undefined],
  ["abc", undefined],
  ["1,5", undefined],
  ["£3", undefined],
  ["1 000", undefined],
  ["Infinity", undefined],
  ["-Infinity", undefined],
  ["0", 0],
  [" 12 ", 12],
  ["1.5", 1.5],
  ["-2", -2],
  ["1e3", 1000],
  ["0x10", 16],
  ["0b11", 3],
  ["0o7", 7],
])("%j gives %s", (text, value) => {
  expect(optionalNumber(text)).toBe(value);
});
