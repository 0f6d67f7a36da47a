import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "./tabs";

function TwoTabs(props: {
  value?: string;
  defaultValue?: string;
  onValueChange?: (value: string) => void;
}) {
  return (
    <Tabs {...props}>
      <TabsList className="h-auto" data-testid="list">
        <TabsTrigger value="match">Match</TabsTrigger>
        <TabsTrigger value="skip">Skip</TabsTrigger>
      </TabsList>
      <TabsContent value="match">
        <input aria-label="Search" />
      </TabsContent>
      <TabsContent value="skip">Skip panel</TabsContent>
    </Tabs>
  );
}

const selectedTabs = () =>
  screen
    .getAllByRole("tab")
    .filter((tab) => tab.getAttribute("aria-selected") === "true")
    .map((tab) => tab.textContent);
const visiblePanels = () => screen.queryAllByRole("tabpanel").map((panel) => panel.textContent);

describe("tab set", () => {
  it("selects nothing and hides every panel when uncontrolled without a default", () => {
    render(<TwoTabs />);
    expect(selectedTabs()).toEqual([]);
    expect(visiblePanels()).toEqual([]);
  });

  it("selects a clicked tab when uncontrolled and reports it", () => {
    const onValueChange = vi.fn();
    render(<TwoTabs defaultValue="match" onValueChange={onValueChange} />);
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    expect(selectedTabs()).toEqual(["Skip"]);
    expect(visiblePanels()).toEqual(["Skip panel"]);
    expect(onValueChange).toHaveBeenCalledWith("skip");
  });

  it("keeps showing the old tab when its owner ignores the change", () => {
    const onValueChange = vi.fn();
    render(<TwoTabs value="match" onValueChange={onValueChange} />);
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    expect(onValueChange).toHaveBeenCalledWith("skip");
    expect(selectedTabs()).toEqual(["Match"]);
  });

  it("keeps typed text in a hidden panel", () => {
    function Owned() {
      const [value, setValue] = useState("match");
      return <TwoTabs value={value} onValueChange={setValue} />;
    }
    render(<Owned />);
    fireEvent.change(screen.getByLabelText("Search"), { target: { value: "5012345678900" } });
    fireEvent.click(screen.getByRole("tab", { name: "Skip" }));
    fireEvent.click(screen.getByRole("tab", { name: "Match" }));
    expect(screen.getByLabelText("Search")).toHaveProperty("value", "5012345678900");
  });

  it("lets a caller's class replace a conflicting default", () => {
    render(<TwoTabs />);
    const list = screen.getByTestId("list");
    expect(list.className).toContain("h-auto");
    expect(list.className).not.toContain("h-10");
  });

  it.each([
    ["TabsTrigger", <TabsTrigger value="a">A</TabsTrigger>],
    ["TabsContent", <TabsContent value="a">A</TabsContent>],
  ])("%s fails fast outside a Tabs", (_name, element) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(element)).toThrow("Tabs components must be used within <Tabs>");
  });
});
