import { render, screen } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it } from "vitest";
import { Button } from "./button";

describe("Button", () => {
  it("sets no type of its own, forwards its ref and lets the caller's class win", () => {
    const ref = createRef<HTMLButtonElement>();
    render(
      <Button ref={ref} variant="outline" size="sm" className="h-12 w-full">
        Sign out
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Sign out" });
    expect(button.hasAttribute("type")).toBe(false);
    expect(ref.current).toBe(button);
    expect(button.className).toContain("h-12");
    expect(button.className).not.toContain("h-8");
    expect(button.className).toContain("border-input");
  });
});
