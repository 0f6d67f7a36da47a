import { describe, expect, it } from "vitest";
import { isNewerVersion } from "./staged-bundle";

describe("isNewerVersion", () => {
  it.each([
    ["1.16.0", "1.15.0", true],
    ["1.10.0", "1.9.0", true],
    ["1.15", "1.15.0", false],
    ["1.15.0", "1.15", false],
    ["1.15.1", "1.15", true],
    ["v2", "1.15.0", true],
    ["v1.15", "1.15.0", false],
    ["V2", "1.15.0", false],
    ["1.16.0-beta", "1.16.0", false],
    ["1.16.0", "1.16.0-beta", false],
    [" 1 .16", "1.15", true],
    ["1..1", "1.0.0", true],
    ["1.15.0", "1.16.0", false],
  ])("%j newer than %j: %s", (candidate, base, expected) => {
    expect(isNewerVersion(candidate, base)).toBe(expected);
  });

  it("throws a type error when an argument is not a text", () => {
    expect(() => (isNewerVersion as (a?: unknown, b?: unknown) => boolean)("1.0.0")).toThrow(TypeError);
    expect(() => (isNewerVersion as (a?: unknown, b?: unknown) => boolean)(2, "1.0.0")).toThrow(TypeError);
  });
});
