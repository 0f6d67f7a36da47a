import { describe, expect, test } from "vitest";
import { createScanBurst, type ScanKeyEvent } from "@/features/review/scan-burst";

type Key = [key: string, timeStamp: number, extra?: Partial<ScanKeyEvent>];

/** Feeds the keys in turn and returns every scan they produced. */
function scansOf(keys: Key[], options = { minLength: 3, maxGapMs: 50 }): string[] {
  const burst = createScanBurst(options);
  return keys.flatMap(([key, timeStamp, extra]) => {
    const scanned = burst({
      key,
      timeStamp,
      ctrlKey: false,
      altKey: false,
      metaKey: false,
      target: null,
      ...extra,
    });
    return scanned === undefined ? [] : [scanned];
  });
}

/** A burst typed `gap` ms apart from `start`, ended with Enter after the same gap. */
function typed(text: string, start: number, gap = 10): Key[] {
  return [...text, "Enter"].map((key, index): Key => [key, start + index * gap]);
}

describe("scan bursts", () => {
  test.each<[string, Key[], string[]]>([
    ["three fast keys and Enter", typed("501", 1000), ["501"]],
    ["two keys and Enter", typed("50", 1000), []],
    ["keys exactly 50 ms apart", typed("5012", 1000, 50), ["5012"]],
    ["keys 51 ms apart", typed("5012", 1000, 51), []],
    [
      "an Enter more than 50 ms after the last key",
      [
        ["5", 1000],
        ["0", 1010],
        ["1", 1020],
        ["Enter", 1071],
      ],
      [],
    ],
    [
      "a pause inside a burst restarts the text",
      [
        ["9", 1000],
        ["9", 1010],
        ["5", 1100],
        ["0", 1110],
        ["1", 1120],
        ["Enter", 1130],
      ],
      ["501"],
    ],
    [
      "named keys add nothing but keep the pace",
      [
        ["Shift", 1000],
        ["A", 1040],
        ["Shift", 1080],
        ["B", 1120],
        ["C", 1160],
        ["Enter", 1200],
      ],
      ["ABC"],
    ],
    ["a space is a character", typed("A B", 1000), ["A B"]],
    ["two scans in a row", [...typed("111", 1000), ...typed("222", 1040)], ["111", "222"]],
    ["the first key's gap counts from 0, so a burst at 30 ms scans", typed("123", 30), ["123"]],
  ])("%s", (_, keys, scans) => {
    expect(scansOf(keys)).toEqual(scans);
  });

  test.each<[string, Partial<ScanKeyEvent>]>([
    ["Ctrl", { ctrlKey: true }],
    ["Alt", { altKey: true }],
    ["Meta", { metaKey: true }],
    ["an input", { target: { tagName: "INPUT" } as unknown as EventTarget }],
    ["a text area", { target: { tagName: "TEXTAREA" } as unknown as EventTarget }],
    ["an editable element", { target: { isContentEditable: true } as unknown as EventTarget }],
  ])("a key with %s is ignored without touching the text or its time", (_, extra) => {
    // Counted, the ignored key would bridge the pause before "1" and add "x" to the text.
    const keys: Key[] = [
      ["5", 1000],
      ["0", 1010],
      ["x", 1050, extra],
      ["1", 1090],
      ["2", 1100],
      ["3", 1110],
      ["Enter", 1120],
    ];
    expect(scansOf(keys)).toEqual(["123"]);
  });

  test("an ignored Enter ends no scan", () => {
    const keys: Key[] = [...typed("501", 1000).slice(0, 3), ["Enter", 1030, { ctrlKey: true }]];
    expect(scansOf(keys)).toEqual([]);
  });

  test("the shortest length and the longest gap are options", () => {
    expect(scansOf(typed("12", 1000, 80), { minLength: 2, maxGapMs: 100 })).toEqual(["12"]);
  });
});
