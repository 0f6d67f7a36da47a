import { afterEach, describe, expect, test, vi } from "vitest";
import { getApiBaseUrl, saveApiBaseUrl } from "@/lib/api/base-url";

const KEY = "invoice_import_api_base_url";

afterEach(() => {
  window.localStorage.clear();
});

describe("API base URL", () => {
  test.each([
    ["missing", null, "http://localhost:5100"],
    ["empty", "", "http://localhost:5100"],
    ["stored, used unchanged", " https://stock.example/api ", " https://stock.example/api "],
  ])("%s", (_, stored, expected) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    expect(getApiBaseUrl()).toBe(expected);
  });

  test.each([
    ["https://stock.example/", "https://stock.example"],
    ["https://stock.example//", "https://stock.example/"],
    ["https://stock.example", "https://stock.example"],
  ])("saving %s stores %s", (url, stored) => {
    saveApiBaseUrl(url);
    expect(window.localStorage.getItem(KEY)).toBe(stored);
  });

  test("a failing storage reads as the default and a failed write only warns", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const failure = new Error("quota");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw failure;
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(getApiBaseUrl()).toBe("http://localhost:5100");
    expect(() => saveApiBaseUrl("http://x")).not.toThrow();
    expect(warn).toHaveBeenCalledWith(`[storage] Failed to write '${KEY}'`, failure);
  });
});
