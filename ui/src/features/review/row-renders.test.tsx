import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ComponentProps } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ToastProvider } from "@/components/ui/toast";
import type { ImportBatch, ImportLine } from "@/features/invoice-imports/types";
import { aBatch, aLine } from "@/features/review/fake-review-data";
import { ReviewScreen } from "@/features/review/review-screen";
import { POLL_INTERVAL_MS } from "@/features/review/use-import-batch";

const api = vi.hoisted(() => ({
  invoiceImportsApi: {
    getBatch: vi.fn<(batchId: string) => Promise<ImportBatch>>(),
    resolveLine: vi.fn<(batchId: string, lineId: string) => Promise<ImportBatch>>(),
  },
  productsApi: {},
}));
vi.mock("@/app/services", () => api);
vi.mock("@/lib/navigation", () => ({
  useNavigation: () => ({ screen: "review", params: { id: "b1" }, navigate: () => {} }),
}));

// Every render of a line's row, by line id.
const rowRenders = vi.hoisted(() => ({ counts: new Map<string, number>() }));
vi.mock("@/features/review/line-row", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/features/review/line-row")>();
  return {
    LineRow: (props: ComponentProps<typeof real.LineRow>) => {
      rowRenders.counts.set(props.line.id, (rowRenders.counts.get(props.line.id) ?? 0) + 1);
      return <real.LineRow {...props} />;
    },
  };
});

// One line of each kind; the batch stays "Extracting" so that each poll brings a new answer.
const lines: ImportLine[] = [
  aLine({ id: "ready", lineNumber: 1, quantity: 1 }),
  aLine({ id: "create", lineNumber: 2, matchType: "AutoCreate", quantity: 2 }),
  aLine({ id: "exception", lineNumber: 3, matchStatus: "Exception", quantity: 3 }),
  aLine({
    id: "suggested",
    lineNumber: 4,
    matchStatus: "Exception",
    quantity: 4,
    suggestedSupplierOfferId: "o4",
  }),
];
const answer = (answered: ImportLine[]) =>
  aBatch({ id: "b1", status: "Extracting", lines: answered });

async function openReview() {
  render(
    <ToastProvider>
      <ReviewScreen />
    </ToastProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
  rowRenders.counts.clear();
}

const rendered = () => Object.fromEntries(rowRenders.counts);

beforeEach(() => {
  vi.useFakeTimers();
  rowRenders.counts.clear();
  api.invoiceImportsApi.getBatch.mockReset().mockResolvedValueOnce(answer(lines));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("review rows across answers", () => {
  test.each([
    ["the same lines as new objects", lines.map((line) => ({ ...line })), {}],
    [
      "one line's quantity changed",
      lines.map((line) => (line.id === "create" ? { ...line, quantity: 20 } : { ...line })),
      { create: 1 },
    ],
    [
      "a field the row does not show changed",
      lines.map((line) => (line.id === "suggested" ? { ...line, rrp: 2.5 } : { ...line })),
      { suggested: 1 },
    ],
  ])(
    "an answer with %s re-renders only the rows whose line changed",
    async (_, answered, expected) => {
      await openReview();
      api.invoiceImportsApi.getBatch.mockResolvedValueOnce(answer(answered));
      await act(() => vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS));
      expect(api.invoiceImportsApi.getBatch).toHaveBeenCalledTimes(2);
      expect(rendered()).toEqual(expected);
      for (const line of answered) expect(screen.getByText(`Qty ${line.quantity}`)).toBeTruthy();
    },
  );

  test("choosing a row re-renders only the rows whose selection changed", async () => {
    await openReview();
    fireEvent.click(screen.getByText("Line 3"));
    expect(rendered()).toEqual({ exception: 1 });
    rowRenders.counts.clear();
    fireEvent.click(screen.getByText("Line 4"));
    expect(rendered()).toEqual({ exception: 1, suggested: 1 });
  });

  test("accepting a suggestion re-renders no row while it is saved, then only the accepted line's", async () => {
    await openReview();
    let respond!: (batch: ImportBatch) => void;
    api.invoiceImportsApi.resolveLine.mockReturnValueOnce(
      new Promise((resolve) => (respond = resolve)),
    );
    const accept = screen.getByRole("button", { name: "Accept suggestion" }) as HTMLButtonElement;
    fireEvent.click(accept);
    expect(accept.disabled).toBe(true);
    expect(rendered()).toEqual({});

    await act(async () =>
      respond(
        answer(
          lines.map((line) =>
            line.id === "suggested" ? { ...line, matchStatus: "Resolved" } : { ...line },
          ),
        ),
      ),
    );
    expect(rendered()).toEqual({ suggested: 1 });
    expect(screen.getByText("Needs review (1)")).toBeTruthy();
  });
});
