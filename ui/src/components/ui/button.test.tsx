import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { focusable } from "@/lib/focus-place";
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

  it.each([
    ["button", "button"],
    ["submit", "submit"],
  ] as const)(
    "a %s disabled while it has the focus keeps it and ignores presses until the focus leaves",
    (_, type) => {
      const onClick = vi.fn();
      const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
      const view = (disabled: boolean) => (
        <form onSubmit={onSubmit}>
          <Button type={type} disabled={disabled} onClick={onClick}>
            Search
          </Button>
          <input aria-label="After" />
        </form>
      );
      const { rerender } = render(view(false));
      const button = screen.getByRole("button", { name: "Search" }) as HTMLButtonElement;
      act(() => button.focus());
      rerender(view(true));

      // What the engine would drop the focus from: a disabled element takes none.
      expect(focusable(button)).toBe(true);
      expect(document.activeElement).toBe(button);
      expect(button.getAttribute("aria-disabled")).toBe("true");
      fireEvent.click(button);
      expect(onClick).not.toHaveBeenCalled();
      expect(onSubmit).not.toHaveBeenCalled();

      act(() => screen.getByRole("textbox", { name: "After" }).focus());
      expect(button.disabled).toBe(true);
      expect(button.hasAttribute("aria-disabled")).toBe(false);

      rerender(view(false));
      fireEvent.click(button);
      expect(onClick).toHaveBeenCalledTimes(1);
    },
  );

  it("a button disabled without the focus is plainly disabled", () => {
    render(<Button disabled>Save</Button>);
    const button = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.hasAttribute("aria-disabled")).toBe(false);
  });
});
