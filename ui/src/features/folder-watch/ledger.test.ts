import { expect, test } from "vitest";
import {
  isInLedger,
  ledgerKey,
  parseProcessedLedger,
  recordInLedger,
} from "@/features/folder-watch/ledger";

const DIGEST = "ab".repeat(32);

test("a key is the listed name, a colon and the digest; its entry is the UTC time", () => {
  const ledger = {};
  const key = ledgerKey("scan-017.pdf", DIGEST);
  expect(key).toBe(`scan-017.pdf:${DIGEST}`);
  expect(isInLedger(ledger, key)).toBe(false);
  recordInLedger(ledger, key, new Date("2025-03-07T14:05:09.123Z"));
  expect(ledger).toEqual({ [key]: "2025-03-07T14:05:09.123Z" });
  expect(isInLedger(ledger, key)).toBe(true);
  expect(isInLedger(ledger, ledgerKey("scan-018.pdf", DIGEST))).toBe(false);
});

test("an entry with an empty value does not count as handled", () => {
  expect(isInLedger({ "a.pdf:1": "" }, "a.pdf:1")).toBe(false);
});

test.each([
  ["nothing stored", null],
  ["a text that is not JSON", "{"],
  ["a list", '["a.pdf:1"]'],
  ["a number", "7"],
  ["null", "null"],
])("%s reads as an empty ledger", (_, text) => {
  expect(parseProcessedLedger(text)).toEqual({});
});

test("a stored object reads as it is", () => {
  expect(parseProcessedLedger('{"a.pdf:1":"2025-03-07T14:05:09.123Z"}')).toEqual({
    "a.pdf:1": "2025-03-07T14:05:09.123Z",
  });
});
