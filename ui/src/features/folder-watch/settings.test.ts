import { describe, expect, test } from "vitest";
import {
  DEFAULT_FOLDER_WATCH_SETTINGS,
  isFolderWatchActive,
  normaliseFolderWatchSettings,
  parseFolderWatchSettings,
} from "@/features/folder-watch/settings";

describe("normaliseFolderWatchSettings", () => {
  test.each([
    [1, 3],
    [7200, 3600],
    [4.5, 4.5],
    ["20", 20],
    ["every minute", 10],
    [null, 3],
    ["", 3],
    [true, 3],
    [undefined, 10],
    [Infinity, 10],
  ])("a poll interval of %j reads as %j", (stored, expected) => {
    expect(normaliseFolderWatchSettings({ pollIntervalSeconds: stored }).pollIntervalSeconds).toBe(
      expected,
    );
  });

  test.each([
    [1.5, 1],
    [-0.2, 0],
    [0.75, 0.75],
    ["0.5", 0.5],
    [null, 0],
    [true, 1],
    ["high", 0.9],
    [undefined, 0.9],
  ])("an auto-commit confidence of %j reads as %j", (stored, expected) => {
    expect(
      normaliseFolderWatchSettings({ autoCommitSupplierConfidence: stored })
        .autoCommitSupplierConfidence,
    ).toBe(expected);
  });

  test.each([
    [true, true],
    [1, true],
    ["yes", true],
    ["false", true],
    [false, false],
    [0, false],
    ["", false],
    [null, false],
    [undefined, false],
  ])("a switch stored as %j reads as %j", (stored, expected) => {
    const settings = normaliseFolderWatchSettings({ enabled: stored, autoCommit: stored });
    expect([settings.enabled, settings.autoCommit]).toEqual([expected, expected]);
  });

  test("trims the folder texts, leaves absent ones empty and keeps the stored field order", () => {
    const settings = normaliseFolderWatchSettings({
      failedFolder: "  /home/ann/failed ",
      inboxFolder: "\t/home/ann/inbox\n",
    });
    expect(settings).toEqual({ ...DEFAULT_FOLDER_WATCH_SETTINGS, ...settings });
    expect(Object.keys(settings)).toEqual([
      "enabled",
      "inboxFolder",
      "processedFolder",
      "failedFolder",
      "pollIntervalSeconds",
      "autoCommit",
      "autoCommitSupplierConfidence",
    ]);
    expect([settings.inboxFolder, settings.processedFolder, settings.failedFolder]).toEqual([
      "/home/ann/inbox",
      "",
      "/home/ann/failed",
    ]);
  });
});

describe("parseFolderWatchSettings", () => {
  test.each([
    ["nothing stored", null],
    ["a text that is not JSON", "{enabled: true"],
    ["a stored null", "null"],
    ["a folder that is not a text", '{"enabled":true,"inboxFolder":42}'],
    ["a folder stored as null", '{"enabled":true,"inboxFolder":null}'],
  ])("%s gives all defaults", (_, text) => {
    expect(parseFolderWatchSettings(text)).toEqual(DEFAULT_FOLDER_WATCH_SETTINGS);
  });

  test("a stored record is normalised", () => {
    const text = JSON.stringify({
      enabled: true,
      inboxFolder: " /srv/in ",
      pollIntervalSeconds: null,
      autoCommitSupplierConfidence: 1.5,
    });
    expect(parseFolderWatchSettings(text)).toEqual({
      ...DEFAULT_FOLDER_WATCH_SETTINGS,
      enabled: true,
      inboxFolder: "/srv/in",
      pollIntervalSeconds: 3,
      autoCommitSupplierConfidence: 1,
    });
  });
});

describe("isFolderWatchActive", () => {
  const complete = {
    ...DEFAULT_FOLDER_WATCH_SETTINGS,
    enabled: true,
    inboxFolder: "/in",
    processedFolder: "/done",
    failedFolder: "/failed",
  };

  test.each([
    ["enabled with all three folders", complete, true],
    ["switched off", { ...complete, enabled: false }, false],
    ["without an inbox folder", { ...complete, inboxFolder: "" }, false],
    ["with a blank processed folder", { ...complete, processedFolder: "   " }, false],
    ["without a failed folder", { ...complete, failedFolder: "" }, false],
  ])("%s: %s", (_, settings, active) => {
    expect(isFolderWatchActive(settings)).toBe(active);
  });
});
