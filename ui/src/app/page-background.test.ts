import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "@/test/fake-bridge";
import { opaqueHexColour, rememberPageBackground } from "./page-background";

describe("opaqueHexColour", () => {
  it.each([
    ["rgb(255, 255, 255)", "#ffffff"],
    ["rgb(9, 9, 11)", "#09090b"],
    ["rgba(9, 9, 11, 1)", "#09090b"],
    ["rgb(8.95, 8.95, 10.94)", "#09090b"],
    ["rgba(0, 0, 0, 0)", null],
    ["rgba(255, 255, 255, 0.5)", null],
    ["transparent", null],
    ["color(srgb 1 1 1)", null],
    ["rgb(300, 0, 0)", "#ff0000"],
    ["", null],
  ])("%s gives %s", (computed, hex) => {
    expect(opaqueHexColour(computed)).toBe(hex);
  });
});

describe("rememberPageBackground", () => {
  afterEach(() => {
    document.body.style.backgroundColor = "";
  });

  it("tells the host the body's background", async () => {
    const fake = installFakeBridge();
    document.body.style.backgroundColor = "rgb(255, 255, 255)";
    await rememberPageBackground();
    expect(fake.calls).toEqual([{ cmd: "page_background_save", args: { color: "#ffffff" } }]);
  });

  it("tells the host nothing while the body paints no opaque background", async () => {
    const fake = installFakeBridge();
    await rememberPageBackground();
    document.body.style.backgroundColor = "rgba(9, 9, 11, 0.5)";
    await rememberPageBackground();
    expect(fake.calls).toEqual([]);
  });

  it("resolves when the host refuses", async () => {
    installFakeBridge(() => {
      throw "Failed to save the page background: Permission denied (os error 13)";
    });
    document.body.style.backgroundColor = "rgb(9, 9, 11)";
    await expect(rememberPageBackground()).resolves.toBeUndefined();
  });

  it("does nothing outside the host", async () => {
    document.body.style.backgroundColor = "rgb(9, 9, 11)";
    await expect(rememberPageBackground()).resolves.toBeUndefined();
  });
});
