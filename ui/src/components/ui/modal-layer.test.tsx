import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, test } from "vitest";
import { inFrontOfModals, ModalLayer } from "@/components/ui/modal-layer";

/** A page with controls before and after the place where the layer opens, and a toast layer. */
function Page() {
  const [open, setOpen] = useState(false);
  const [late, setLate] = useState(false);
  return (
    <>
      <nav>
        <button type="button">Sidebar</button>
      </nav>
      <main>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        {late && <button type="button">Late</button>}
        {open && (
          <ModalLayer labelledBy="title">
            <h2 id="title">Layer</h2>
            <button type="button" onClick={() => setLate(true)}>
              First
            </button>
            <button type="button" disabled>
              Disabled
            </button>
            <div hidden>
              <input placeholder="Hidden" />
            </div>
            <input placeholder="Middle" />
            <button type="button" onClick={() => setOpen(false)}>
              Last
            </button>
          </ModalLayer>
        )}
        <button type="button">After</button>
      </main>
      <div {...inFrontOfModals}>
        <button type="button">Toast</button>
      </div>
    </>
  );
}

const named = (name: string) => screen.getByRole("button", { name });
const tab = (shiftKey = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey });

describe("ModalLayer", () => {
  test("takes the focus, keeps Tab inside, leaves only front layers usable and gives the focus back", async () => {
    render(<Page />);
    named("Open").focus();
    fireEvent.click(named("Open"));
    const dialog = screen.getByRole("dialog", { name: "Layer" });
    expect(document.activeElement).toBe(dialog);
    for (const behind of ["Sidebar", "Open", "After"]) {
      expect(named(behind).closest("[inert]"), behind).not.toBeNull();
    }
    expect(named("Toast").closest("[inert]")).toBeNull();

    tab();
    expect(document.activeElement).toBe(named("First"));
    named("Last").focus();
    tab();
    expect(document.activeElement).toBe(named("First"));
    tab(true);
    expect(document.activeElement).toBe(named("Last"));
    named("Toast").focus();
    tab(true);
    expect(document.activeElement).toBe(named("Last"));
    dialog.focus();
    tab(true);
    expect(document.activeElement).toBe(named("Last"));

    // What appears behind while the layer is open is inert too.
    fireEvent.click(named("First"));
    await act(async () => {});
    expect(named("Late").closest("[inert]")).not.toBeNull();

    fireEvent.click(named("Last"));
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector("[inert]")).toBeNull();
    expect(document.activeElement).toBe(named("Open"));
  });
});
