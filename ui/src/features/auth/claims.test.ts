import { describe, expect, test } from "vitest";
import { decodeTokenClaims, isTokenExpired, userFromClaims } from "@/features/auth/claims";
import { base64Url, tokenWith } from "@/features/auth/fake-token";

describe("decodeTokenClaims", () => {
  test("reads base64url payloads with - and _ and non-ASCII text", () => {
    // "??>" and "??~" encode to text with "_" and "-" in base64url.
    const claims = { given_name: "Zoë", family_name: "Ó Briain", note: "??>??~" };
    const token = tokenWith(claims);
    expect(token.split(".")[1]).toMatch(/[-_]/);
    expect(decodeTokenClaims(token)).toEqual(claims);
  });

  test.each([
    ["no dot", "abc"],
    ["a payload that is not base64", "a.%%%.c"],
    ["a payload that is not JSON", `a.${base64Url("not json")}.c`],
    ["a payload that is not UTF-8", `a.${btoa("\xff\xfe")}.c`],
    ["a null payload", `a.${base64Url("null")}.c`],
  ])("%s has no claims", (_, token) => {
    expect(decodeTokenClaims(token)).toBeNull();
  });
});

describe("isTokenExpired", () => {
  const now = 1_700_000_000_000;
  test.each([
    ["one second ago", { exp: now / 1000 - 1 }, true],
    ["exactly now", { exp: now / 1000 }, false],
    ["in the future", { exp: now / 1000 + 60 }, false],
    ["missing", {}, false],
    ["given as a text", { exp: "1" }, false],
  ])("exp %s", (_, claims, expired) => {
    expect(isTokenExpired(claims, now)).toBe(expired);
  });
});

describe("userFromClaims", () => {
  test("maps the claims and fills what the token does not carry", () => {
    expect(
      userFromClaims({
        sub: "u1",
        email: "zoe@example.test",
        given_name: "Zoë",
        family_name: "Marlowe",
        role: "Manager",
        location_id: "loc-1",
        account_id: "acct-1",
      }),
    ).toEqual({
      id: "u1",
      email: "zoe@example.test",
      firstName: "Zoë",
      lastName: "Marlowe",
      role: "Manager",
      locationId: "loc-1",
      locationName: null,
      accountId: "acct-1",
      accountName: null,
    });
  });

  test("absent or non-text claims become empty texts, and an empty account id null", () => {
    expect(userFromClaims({ sub: 42, account_id: "" })).toEqual({
      id: "",
      email: "",
      firstName: "",
      lastName: "",
      role: "",
      locationId: "",
      locationName: null,
      accountId: null,
      accountName: null,
    });
  });
});
