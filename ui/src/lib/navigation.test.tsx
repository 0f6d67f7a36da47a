import { act, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { NavigationProvider, useNavigation } from "./navigation";

const wrapper = ({ children }: { children: ReactNode }) => (
  <NavigationProvider>{children}</NavigationProvider>
);

describe("navigation", () => {
  it("starts on the sign-in screen with no parameters", () => {
    const { result } = renderHook(() => useNavigation(), { wrapper });
    expect(result.current).toMatchObject({ screen: "login", params: {} });
  });

  it("replaces the parameters on every navigation, with a stable navigate", () => {
    const { result } = renderHook(() => useNavigation(), { wrapper });
    const { navigate } = result.current;
    act(() => navigate("review", { id: "b1" }));
    expect(result.current).toMatchObject({ screen: "review", params: { id: "b1" } });
    act(() => result.current.navigate("batches"));
    expect(result.current).toMatchObject({ screen: "batches", params: {} });
    expect(result.current.navigate).toBe(navigate);
  });

  it("fails fast outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Consumer() {
      useNavigation();
      return null;
    }
    expect(() => render(<Consumer />)).toThrow(
      "useNavigation must be used within a NavigationProvider",
    );
  });
});
