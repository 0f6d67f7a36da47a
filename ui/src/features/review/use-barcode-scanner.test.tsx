import { renderHook } from "@testing-library/react";
import { describe, expect, test, vi } from "vitest";
import { pressKey, typeBurst } from "@/features/review/fake-keys";
import {
  useBarcodeScanner,
  type BarcodeScannerOptions,
} from "@/features/review/use-barcode-scanner";

function renderScanner(options: Partial<BarcodeScannerOptions> = {}) {
  const onScan = vi.fn();
  const hook = renderHook((props: BarcodeScannerOptions) => useBarcodeScanner(props), {
    initialProps: { enabled: true, onScan, ...options },
  });
  return { onScan, ...hook };
}

describe("useBarcodeScanner", () => {
  test("a scan stops its Enter's default action; a burst too short keeps it", () => {
    const { onScan } = renderScanner();
    expect(typeBurst("12", { start: 1000 }).defaultPrevented).toBe(false);
    expect(onScan).not.toHaveBeenCalled();
    expect(typeBurst("5012", { start: 2000 }).defaultPrevented).toBe(true);
    expect(onScan).toHaveBeenCalledExactlyOnceWith("5012");
  });

  test("listens only while enabled and until unmounted", () => {
    const { onScan, rerender, unmount } = renderScanner({ enabled: false });
    typeBurst("111", { start: 1000 });
    rerender({ enabled: true, onScan });
    typeBurst("222", { start: 2000 });
    rerender({ enabled: false, onScan });
    typeBurst("333", { start: 3000 });
    rerender({ enabled: true, onScan });
    unmount();
    typeBurst("444", { start: 4000 });
    expect(onScan.mock.calls).toEqual([["222"]]);
  });

  test("a re-render in the middle of a burst keeps the text and calls the newest callback", () => {
    const { onScan, rerender } = renderScanner();
    pressKey("5", 1000);
    pressKey("0", 1010);
    const newer = vi.fn();
    rerender({ enabled: true, onScan: newer });
    pressKey("1", 1020);
    pressKey("Enter", 1030);
    expect(onScan).not.toHaveBeenCalled();
    expect(newer).toHaveBeenCalledWith("501");
  });

  test("new limits start a fresh text", () => {
    const { onScan, rerender } = renderScanner();
    pressKey("5", 1000);
    pressKey("0", 1010);
    rerender({ enabled: true, onScan, maxGapMs: 100 });
    pressKey("1", 1020);
    pressKey("Enter", 1030);
    expect(onScan).not.toHaveBeenCalled();
    typeBurst("777", { start: 2000, gap: 90 });
    expect(onScan).toHaveBeenCalledWith("777");
  });

  test("keys typed into an input never form a scan", () => {
    const { onScan } = renderScanner();
    const input = document.body.appendChild(document.createElement("input"));
    const enter = typeBurst("5012", { target: input });
    input.remove();
    expect(enter.defaultPrevented).toBe(false);
    expect(onScan).not.toHaveBeenCalled();
  });
});
