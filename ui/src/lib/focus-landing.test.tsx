import { act, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { inFrontOfModals, ModalLayer } from "@/components/ui/modal-layer";
import { ScreenHeading } from "@/components/ui/screen-heading";
import { useFocusLanding } from "@/lib/focus-landing";

type ScreenName = "first" | "second" | "loading";

/**
 * A frame with a sidebar link that stays, a main area, and three screens: two that show their
 * heading at once and one that shows it once its data is in. A toast and a dialog can be shown.
 */
function Frame() {
  const [shown, setShown] = useState<ScreenName>("first");
  const [loaded, setLoaded] = useState(false);
  const [toast, setToast] = useState(true);
  const [dialog, setDialog] = useState(false);
  const main = useRef<HTMLElement>(null);
  useFocusLanding(shown, main);
  return (
    <>
      <nav>
        <button type="button" onClick={() => setShown("second")}>
          Sidebar second
        </button>
        <button type="button" onClick={() => setLoaded(true)}>
          Data arrives
        </button>
      </nav>
      <main ref={main} tabIndex={-1} aria-label="Main">
        {shown === "first" && (
          <>
            <ScreenHeading>First</ScreenHeading>
            <button type="button" onClick={() => setShown("second")}>
              Go second
            </button>
            <button type="button" onClick={() => setShown("loading")}>
              Go loading
            </button>
            <button type="button" onClick={() => setDialog(true)}>
              Open dialog
            </button>
          </>
        )}
        {shown === "second" && <ScreenHeading>Second</ScreenHeading>}
        {shown === "loading" && (loaded ? <ScreenHeading>Loaded</ScreenHeading> : <p>Loading</p>)}
        {dialog && (
          <ModalLayer labelledBy="dialog-title">
            <h2 id="dialog-title">Dialog</h2>
          </ModalLayer>
        )}
      </main>
      <div {...inFrontOfModals}>
        {toast && (
          <button type="button" onClick={() => setToast(false)}>
            Close toast
          </button>
        )}
      </div>
    </>
  );
}

const named = (name: string) => screen.getByRole("button", { name });
const heading = (name: string) => screen.getByRole("heading", { name });
/** Presses a button as the keyboard does: it has the focus, then it runs. */
function press(name: string) {
  const button = named(name);
  act(() => button.focus());
  fireEvent.click(button);
}
const nextTask = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("useFocusLanding", () => {
  test("the first screen shown takes no focus", () => {
    render(<Frame />);
    expect(document.activeElement).toBe(document.body);
  });

  test.each([
    ["a control that leaves with the old screen", "Go second"],
    ["a control that stays, beside the screens", "Sidebar second"],
  ])("a screen change from %s lands on the new screen's heading", (_, control) => {
    render(<Frame />);
    press(control);
    expect(document.activeElement).toBe(heading("Second"));
    // Out of the Tab order.
    expect(heading("Second").tabIndex).toBe(-1);
  });

  test("a screen that shows its heading later holds the focus in the main area until then", async () => {
    render(<Frame />);
    press("Go loading");
    expect(document.activeElement).toBe(screen.getByRole("main"));
    fireEvent.click(named("Data arrives"));
    await act(async () => {});
    expect(document.activeElement).toBe(heading("Loaded"));
  });

  test("a heading that comes after the user moved on leaves the focus where the user put it", async () => {
    render(<Frame />);
    press("Go loading");
    act(() => named("Sidebar second").focus());
    fireEvent.click(named("Data arrives"));
    await act(async () => {});
    expect(document.activeElement).toBe(named("Sidebar second"));
  });

  test.each([
    ["the screen's heading", false, "First"],
    ["the open dialog", true, "Dialog"],
  ])(
    "a focused element that leaves the document hands the focus to %s",
    async (_, withDialog, landing) => {
      render(<Frame />);
      if (withDialog) fireEvent.click(named("Open dialog"));
      press("Close toast");
      expect(document.activeElement).toBe(document.body);
      await nextTask();
      const expected = withDialog ? screen.getByRole("dialog") : heading(landing);
      expect(document.activeElement).toBe(expected);
    },
  );

  test("a pointer press that left the focus on the body is kept when the element leaves later", async () => {
    render(<Frame />);
    act(() => named("Close toast").focus());
    fireEvent.pointerDown(document.body);
    act(() => named("Close toast").blur());
    fireEvent.click(named("Close toast"));
    await nextTask();
    expect(document.activeElement).toBe(document.body);
  });
});
