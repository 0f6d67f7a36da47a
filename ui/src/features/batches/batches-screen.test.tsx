import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "@/components/ui/toast";
import { BatchesScreen } from "@/features/batches/batches-screen";
import type { ImportBatch } from "@/features/invoice-imports/types";
import { ApiError, AppError } from "@/lib/api/errors";
import { NavigationProvider, useNavigation } from "@/lib/navigation";

const api = vi.hoisted(() => ({
  listBatches: vi.fn<() => Promise<ImportBatch[] | undefined>>(),
  uploadInvoice: vi.fn<(file: File) => Promise<ImportBatch>>(),
}));
vi.mock("@/app/services", () => ({ invoiceImportsApi: api }));

function batch(fields: Partial<ImportBatch> = {}): ImportBatch {
  return {
    id: "b-1",
    status: "Reviewing",
    supplierName: "Harbour Foods",
    sourceFileName: "invoice-1.pdf",
    extractedInvoiceNumber: "INV-1",
    extractedGrossTotal: 1234.5,
    matchedCount: 3,
    exceptionCount: 1,
    overallConfidence: 0.875,
    createdAt: "2026-12-14T18:40:00",
    ...fields,
  };
}

/** An answer that the test hands out when it wants. */
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function ShownScreen() {
  const { screen: current, params } = useNavigation();
  return <output aria-label="shown screen">{`${current} ${JSON.stringify(params)}`}</output>;
}

function renderScreen(refreshSignal = 0) {
  const tree = (signal: number) => (
    <NavigationProvider initialScreen="batches">
      <ToastProvider>
        <BatchesScreen refreshSignal={signal} />
        <ShownScreen />
      </ToastProvider>
    </NavigationProvider>
  );
  const view = render(tree(refreshSignal));
  return { ...view, setSignal: (signal: number) => view.rerender(tree(signal)) };
}

const shownScreen = () => screen.getByLabelText("shown screen").textContent;
const refreshButton = () => screen.getByRole("button", { name: "Refresh" }) as HTMLButtonElement;
const uploadButton = () => screen.getByRole("button", { name: "Upload PDF" }) as HTMLButtonElement;
const fileInput = () => screen.getByLabelText("Invoice PDF") as HTMLInputElement;
const bodyRows = () => screen.getAllByRole("row").slice(1);
// Each shown toast as its text and whether it has the error look.
const toasts = () =>
  screen
    .queryAllByTestId("toast")
    .map((toast) => [toast.textContent, toast.className.includes("bg-destructive")]);
const pdf = () => new File(["%PDF-1.4"], "invoice.pdf", { type: "application/pdf" });

beforeEach(() => {
  api.listBatches.mockReset();
  api.uploadInvoice.mockReset();
});

describe("BatchesScreen list", () => {
  it("shows the heading and a loading view until the first answer", async () => {
    const first = pending<ImportBatch[]>();
    api.listBatches.mockReturnValueOnce(first.promise);
    renderScreen();
    expect(screen.getByRole("heading", { name: "Invoice batches" })).toBeTruthy();
    expect(screen.getByText("Review extraction results and apply goods-in.")).toBeTruthy();
    expect(screen.getByText("Loading batches")).toBeTruthy();
    expect(refreshButton().disabled).toBe(true);

    await act(async () => first.resolve([]));
    expect(screen.getByText("No invoice batches yet.")).toBeTruthy();
    expect(screen.queryByText("Loading batches")).toBeNull();
    expect(refreshButton().disabled).toBe(false);
  });

  it("reads an empty answer as no batches", async () => {
    api.listBatches.mockResolvedValue(undefined);
    renderScreen();
    expect(await screen.findByText("No invoice batches yet.")).toBeTruthy();
  });

  it("shows one row per batch in the server's order with its columns", async () => {
    api.listBatches.mockResolvedValue([
      batch({ id: "b-2", supplierName: "Zephyr Dairy" }),
      batch({
        id: "b-1",
        supplierName: "  ",
        extractedSupplierName: "  Acme Wholesale ",
        sourceFileName: "scan-017.pdf",
        extractedInvoiceNumber: null,
        extractedGrossTotal: null,
        matchedCount: 0,
        exceptionCount: 7,
        overallConfidence: 0.875,
        createdAt: "",
        status: "OnHold",
      }),
    ]);
    renderScreen();

    expect(await screen.findByText("Zephyr Dairy")).toBeTruthy();
    const header = screen.getAllByRole("columnheader").map((cell) => cell.textContent);
    expect(header).toEqual(["Supplier", "Invoice", "Status", "Lines", "Confidence", "Created"]);
    const cells = bodyRows().map((row) =>
      within(row)
        .getAllByRole("cell")
        .map((cell) => cell.textContent),
    );
    expect(cells[0]?.slice(0, 5)).toEqual([
      "Zephyr Dairyinvoice-1.pdf",
      "INV-1£1,234.50",
      "Reviewing",
      "3 ready/1 review",
      "88%",
    ]);
    expect(cells[1]).toEqual([
      "Acme Wholesalescan-017.pdf",
      "--",
      "OnHold",
      "0 ready/7 review",
      "88%",
      "-",
    ]);
  });

  it("opens the review screen of the row that is clicked", async () => {
    api.listBatches.mockResolvedValue([
      batch({ id: "b-1" }),
      batch({ id: "b-2", supplierName: "Zephyr Dairy" }),
    ]);
    renderScreen();
    await userEvent.click(await screen.findByText("Zephyr Dairy"));
    expect(shownScreen()).toBe('review {"id":"b-2"}');
  });

  it("Tab reaches the rows in the list's order after the header's buttons", async () => {
    api.listBatches.mockResolvedValue([batch({ id: "b-1" }), batch({ id: "b-2" })]);
    renderScreen();
    await screen.findAllByText("Harbour Foods");
    const [first, second] = bodyRows();
    await userEvent.tab();
    expect(document.activeElement).toBe(refreshButton());
    await userEvent.tab();
    expect(document.activeElement).toBe(uploadButton());
    // jsdom applies no styles, so the hidden file input takes one Tab here that the page skips.
    await userEvent.tab();
    expect(document.activeElement).toBe(fileInput());
    await userEvent.tab();
    expect(document.activeElement).toBe(first);
    await userEvent.tab();
    expect(document.activeElement).toBe(second);
  });

  it.each([
    ["Enter opens the batch", "Enter", 'review {"id":"b-2"}', true],
    ["Space opens the batch", " ", 'review {"id":"b-2"}', true],
    ["another key does nothing", "a", "batches {}", false],
  ])("on a focused row, %s", async (_, key, shown, prevented) => {
    api.listBatches.mockResolvedValue([
      batch({ id: "b-1" }),
      batch({ id: "b-2", supplierName: "Zephyr Dairy" }),
    ]);
    renderScreen();
    await screen.findByText("Zephyr Dairy");
    const row = bodyRows()[1]!;
    row.focus();
    // fireEvent answers false when a handler prevented the key's default (Space scrolling the page).
    expect(!fireEvent.keyDown(row, { key })).toBe(prevented);
    expect(shownScreen()).toBe(shown);
  });

  it("keeps the table while a later load runs and reloads on Refresh", async () => {
    api.listBatches.mockResolvedValueOnce([batch({ supplierName: "Harbour Foods" })]);
    renderScreen();
    await screen.findByText("Harbour Foods");

    const later = pending<ImportBatch[]>();
    api.listBatches.mockReturnValueOnce(later.promise);
    await userEvent.click(refreshButton());
    expect(api.listBatches).toHaveBeenCalledTimes(2);
    expect(screen.getByText("Harbour Foods")).toBeTruthy();
    expect(screen.queryByText("Loading batches")).toBeNull();
    expect(refreshButton().disabled).toBe(false);

    await act(async () => later.resolve([batch({ supplierName: "Zephyr Dairy" })]));
    expect(screen.getByText("Zephyr Dairy")).toBeTruthy();
    expect(screen.queryByText("Harbour Foods")).toBeNull();
  });

  it("reloads when the refresh signal changes", async () => {
    api.listBatches.mockResolvedValue([]);
    const { setSignal } = renderScreen(4);
    await screen.findByText("No invoice batches yet.");
    setSignal(4);
    expect(api.listBatches).toHaveBeenCalledTimes(1);
    setSignal(5);
    expect(api.listBatches).toHaveBeenCalledTimes(2);
  });
});

describe("BatchesScreen load failures", () => {
  it.each([
    [new ApiError(500, "The stock server is down."), "The stock server is down."],
    [AppError.network(), "Network error — please check your connection."],
    ["plain text", "Failed to load invoice batches."],
  ])("a failed first load shows %s above the empty view", async (failure, message) => {
    api.listBatches.mockRejectedValueOnce(failure);
    renderScreen();
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.getByText("No invoice batches yet.")).toBeTruthy();
    expect(refreshButton().disabled).toBe(false);
  });

  it("keeps the last list under the error, and the next load clears the error when it starts", async () => {
    api.listBatches.mockResolvedValueOnce([batch({ supplierName: "Harbour Foods" })]);
    renderScreen();
    await screen.findByText("Harbour Foods");

    api.listBatches.mockRejectedValueOnce(new ApiError(503, "Try again later."));
    await userEvent.click(refreshButton());
    expect(await screen.findByText("Try again later.")).toBeTruthy();
    expect(screen.getByText("Harbour Foods")).toBeTruthy();

    const next = pending<ImportBatch[]>();
    api.listBatches.mockReturnValueOnce(next.promise);
    await userEvent.click(refreshButton());
    expect(screen.queryByText("Try again later.")).toBeNull();
    await act(async () => next.resolve([]));
  });
});

describe("BatchesScreen polling", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("loads every 2 s while a batch is in progress and stops when none is", async () => {
    api.listBatches
      .mockResolvedValueOnce([batch({ status: "Extracting" }), batch({ id: "b-2" })])
      .mockResolvedValueOnce([batch({ status: "Extracting" }), batch({ id: "b-2" })])
      .mockResolvedValue([batch({ status: "Reviewing" }), batch({ id: "b-2" })]);
    renderScreen();
    await advance(0);
    expect(api.listBatches).toHaveBeenCalledTimes(1);

    await advance(1999);
    expect(api.listBatches).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(api.listBatches).toHaveBeenCalledTimes(2);
    await advance(2000);
    expect(api.listBatches).toHaveBeenCalledTimes(3);
    expect(screen.getAllByText("Reviewing")).toHaveLength(2);

    await advance(10_000);
    expect(api.listBatches).toHaveBeenCalledTimes(3);
  });

  it.each(["Uploaded", "Extracting", "Applying"])("polls for a batch in %s", async (status) => {
    api.listBatches.mockResolvedValue([batch({ status })]);
    renderScreen();
    await advance(0);
    await advance(2000);
    expect(api.listBatches).toHaveBeenCalledTimes(2);
  });

  it("starts no timer for batches that are not in progress", async () => {
    api.listBatches.mockResolvedValue(
      ["Reviewing", "Applied", "ExtractionFailed", "Cancelled", "extracting"].map((status, n) =>
        batch({ id: `b-${n}`, status }),
      ),
    );
    renderScreen();
    await advance(0);
    expect(vi.getTimerCount()).toBe(0);
    await advance(10_000);
    expect(api.listBatches).toHaveBeenCalledTimes(1);
  });

  it("keeps polling every 2 s while loads fail, over the last list", async () => {
    api.listBatches
      .mockResolvedValueOnce([batch({ status: "Applying", supplierName: "Harbour Foods" })])
      .mockRejectedValue(new ApiError(502, "Bad gateway."));
    renderScreen();
    await advance(0);
    await advance(2000);
    await advance(2000);
    expect(api.listBatches).toHaveBeenCalledTimes(3);
    expect(screen.getByText("Bad gateway.")).toBeTruthy();
    expect(screen.getByText("Harbour Foods")).toBeTruthy();
  });

  it("stops polling when the screen goes away", async () => {
    api.listBatches.mockResolvedValue([batch({ status: "Extracting" })]);
    const { unmount } = renderScreen();
    await advance(0);
    unmount();
    await advance(10_000);
    expect(api.listBatches).toHaveBeenCalledTimes(1);
  });
});

/** The screen only while "batches" is the current screen, as the frame shows it, and a way out. */
function renderScreenInFrame() {
  function Frame() {
    const { screen: current, navigate } = useNavigation();
    return (
      <>
        {current === "batches" && <BatchesScreen refreshSignal={0} />}
        <button type="button" onClick={() => navigate("settings")}>
          Leave
        </button>
        <ShownScreen />
      </>
    );
  }
  return render(
    <NavigationProvider initialScreen="batches">
      <ToastProvider>
        <Frame />
      </ToastProvider>
    </NavigationProvider>,
  );
}

describe("BatchesScreen upload", () => {
  beforeEach(() => {
    api.listBatches.mockResolvedValue([]);
  });

  it("offers one PDF through the hidden file input", async () => {
    renderScreen();
    const clicked = vi.spyOn(fileInput(), "click");
    await userEvent.click(uploadButton());
    expect(clicked).toHaveBeenCalledOnce();
    expect(fileInput().accept).toBe("application/pdf,.pdf");
    expect(fileInput().multiple).toBe(false);
  });

  it("uploads the chosen file, disabled meanwhile, then opens its review", async () => {
    const answer = pending<ImportBatch>();
    api.uploadInvoice.mockReturnValueOnce(answer.promise);
    renderScreen();
    await screen.findByText("No invoice batches yet.");
    const file = pdf();
    await userEvent.upload(fileInput(), file);
    expect(api.uploadInvoice).toHaveBeenCalledWith(file);
    expect(uploadButton().disabled).toBe(true);

    await act(async () => answer.resolve(batch({ id: "new-batch" })));
    expect(toasts()).toEqual([["Invoice uploaded.", false]]);
    expect(shownScreen()).toBe('review {"id":"new-batch"}');
    expect(api.listBatches).toHaveBeenCalledTimes(1);
  });

  it.each([
    [new ApiError(413, "The file is too large."), "The file is too large."],
    [{ message: "not an error object" }, "Upload failed."],
  ])(
    "reports a failed upload (%s) and lets the same file be uploaded again",
    async (failure, message) => {
      api.uploadInvoice.mockRejectedValueOnce(failure).mockResolvedValueOnce(batch({ id: "b-9" }));
      renderScreen();
      await screen.findByText("No invoice batches yet.");
      const file = pdf();
      await userEvent.upload(fileInput(), file);

      await screen.findByText(message);
      expect(toasts()).toEqual([[message, true]]);
      expect(shownScreen()).toBe("batches {}");
      expect(uploadButton().disabled).toBe(false);
      expect(fileInput().value).toBe("");

      await userEvent.upload(fileInput(), file);
      expect(api.uploadInvoice).toHaveBeenCalledTimes(2);
      await screen.findByText("Invoice uploaded.");
      expect(shownScreen()).toBe('review {"id":"b-9"}');
    },
  );

  type UploadAnswer = ReturnType<typeof pending<ImportBatch>>;
  it.each([
    ["answered", (answer: UploadAnswer) => answer.resolve(batch()), ["Invoice uploaded.", false]],
    [
      "failed",
      (answer: UploadAnswer) => answer.reject(new ApiError(500, "Server down.")),
      ["Server down.", true],
    ],
  ] as const)(
    "an upload %s after the user left the screen shows its toast and stays where the user is",
    async (_, settle, toast) => {
      const answer = pending<ImportBatch>();
      api.uploadInvoice.mockReturnValueOnce(answer.promise);
      renderScreenInFrame();
      await screen.findByText("No invoice batches yet.");
      await userEvent.upload(fileInput(), pdf());
      await userEvent.click(screen.getByRole("button", { name: "Leave" }));

      await act(async () => settle(answer));
      expect(shownScreen()).toBe("settings {}");
      expect(toasts()).toEqual([toast]);
    },
  );
});
