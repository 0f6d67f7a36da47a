import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider, useToast, type ToastType } from "./toast";

function setup() {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ToastProvider>{children}</ToastProvider>
  );
  const { result, rerender } = renderHook(() => useToast(), { wrapper });
  const show = (message: string, type?: ToastType) =>
    act(() => result.current.showToast(message, type));
  return { result, rerender, show };
}

const shownMessages = () => screen.queryAllByTestId("toast").map((toast) => toast.textContent);
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("toasts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows each toast for 3500 ms", () => {
    const { show } = setup();
    show("Saved.");
    advance(3499);
    expect(shownMessages()).toEqual(["Saved."]);
    advance(1);
    expect(shownMessages()).toEqual([]);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("keeps the newest five, oldest at the top, when a sixth is shown", () => {
    const { show } = setup();
    for (const n of [1, 2, 3, 4, 5, 6]) show(`Toast ${n}`);
    expect(shownMessages()).toEqual(["Toast 2", "Toast 3", "Toast 4", "Toast 5", "Toast 6"]);
  });

  it("shows two toasts with the same text, and a toast without a type as success", () => {
    const { show } = setup();
    show("Inbox checked.");
    show("Inbox checked.");
    show("Upload failed", "error");
    show("Slow server", "warning");
    const toasts = screen.getAllByTestId("toast");
    expect(toasts).toHaveLength(4);
    expect(toasts.map((toast) => toast.className.match(/bg-[\w-]+/)?.[0])).toEqual([
      "bg-green-600",
      "bg-green-600",
      "bg-destructive",
      "bg-amber-600",
    ]);
  });

  it("lets clicks beside the toasts through the area to what lies under it", () => {
    const { show } = setup();
    show("Saved.");
    expect(screen.getByRole("status").className).toContain("pointer-events-none");
    expect(screen.getByTestId("toast").className).toContain("pointer-events-auto");
  });

  it("removes a closed toast at once, and its timer later removes no other toast", () => {
    const { show } = setup();
    show("First");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(shownMessages()).toEqual([]);

    advance(1000);
    show("Second");
    advance(2500); // the first toast's timer fires here
    expect(shownMessages()).toEqual(["Second"]);
    advance(1000);
    expect(shownMessages()).toEqual([]);
  });

  it("keeps showToast the same function for the provider's life", () => {
    const { result, show } = setup();
    const first = result.current.showToast;
    show("Saved.");
    expect(result.current.showToast).toBe(first);
  });

  it("fails fast outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Consumer />)).toThrow("useToast must be used within a ToastProvider");
  });
});

function Consumer() {
  useToast();
  return null;
}
