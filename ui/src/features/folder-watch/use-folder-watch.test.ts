import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  installFakeFolderHost,
  type FakeFolderHost,
} from "@/features/folder-watch/fake-folder-host";
import { normaliseFolderWatchSettings } from "@/features/folder-watch/settings";
import type { FolderWatchSettings } from "@/features/folder-watch/types";
import { useFolderWatch } from "@/features/folder-watch/use-folder-watch";
import type { ImportBatch } from "@/features/invoice-imports/types";
import { ApiError } from "@/lib/api/errors";

const api = vi.hoisted(() => ({
  uploadInvoice: vi.fn<(file: File) => Promise<ImportBatch>>(),
  getBatch: vi.fn<(id: string) => Promise<ImportBatch | null | undefined>>(),
  commit: vi.fn<(id: string) => Promise<ImportBatch | null | undefined>>(),
}));
vi.mock("@/app/services", () => ({ invoiceImportsApi: api }));

const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock("@/components/ui/toast", () => ({ useToast: () => toast }));

// The file's own bytes in hexadecimal stand in for its digest, so keys are easy to write.
vi.mock("@/features/folder-watch/sha256", () => ({
  sha256HexOfBytes: async (bytes: Uint8Array) =>
    Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join(""),
}));

const INBOX = "/home/ann/inbox";
const DONE = "/home/ann/processed";
const FAILED = "/home/ann/failed";
const LEDGER_KEY = "invoice_import_folder_watch_processed";
// With a 60 s interval the size check waits 5 s and a batch is read again after 60 s.
const STABILITY_WAIT_MS = 5000;
const SETTINGS = normaliseFolderWatchSettings({
  enabled: true,
  inboxFolder: INBOX,
  processedFolder: DONE,
  failedFolder: FAILED,
  pollIntervalSeconds: 60,
});
const START = new Date("2025-03-07T14:05:04.123Z");
// The time once the first file's size check is over.
const AFTER_CHECK = new Date(START.getTime() + STABILITY_WAIT_MS);

function hex(text: string): string {
  return Array.from(new TextEncoder().encode(text), (byte) =>
    byte.toString(16).padStart(2, "0"),
  ).join("");
}

function batch(fields: Partial<ImportBatch> = {}): ImportBatch {
  return {
    id: "batch-1",
    status: "Ready",
    sourceFileName: "a.pdf",
    matchedCount: 1,
    exceptionCount: 0,
    supplierSlug: "northfield",
    extractedInvoiceNumber: "INV/2025/001",
    extractedInvoiceDate: "2025-03-14",
    supplierMatchConfidence: 0.95,
    lines: [{ id: "l1", lineNumber: 1, matchStatus: "Matched" }],
    ...fields,
  };
}

function storedLedger(): Record<string, string> {
  return JSON.parse(window.localStorage.getItem(LEDGER_KEY) ?? "{}") as Record<string, string>;
}

function renderWatch(settings: FolderWatchSettings = SETTINGS) {
  const onImported = vi.fn();
  const view = renderHook(
    (props: { settings: FolderWatchSettings }) => useFolderWatch(props.settings, onImported),
    {
      initialProps: { settings },
    },
  );
  return { ...view, onImported };
}

async function advance(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

let host: FakeFolderHost;

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  host = installFakeFolderHost([INBOX, FAILED, DONE]);
  api.uploadInvoice.mockResolvedValue(batch({ status: "Uploaded" }));
  api.getBatch.mockResolvedValue(batch());
  api.commit.mockResolvedValue(batch({ status: "Applied" }));
});

afterEach(() => {
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("a pass over the inbox", () => {
  test("imports a stable file, moves it into its month folder and records it", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF-1.4 a");
    const { result, onImported } = renderWatch();
    expect(result.current.processing).toBe(true);

    await advance(STABILITY_WAIT_MS);

    const uploaded = api.uploadInvoice.mock.calls[0]?.[0];
    expect([uploaded?.name, uploaded?.type, await uploaded?.text()]).toEqual([
      "a.pdf",
      "application/pdf",
      "%PDF-1.4 a",
    ]);
    expect(api.getBatch).toHaveBeenCalledWith("batch-1");
    expect(api.commit).not.toHaveBeenCalled();
    const newPath = `${DONE}/2025/03/northfield-INV-2025-001.pdf`;
    expect(host.text(newPath)).toBe("%PDF-1.4 a");
    expect(host.namesIn(INBOX)).toEqual([]);
    expect(storedLedger()).toEqual({ [`a.pdf:${hex("%PDF-1.4 a")}`]: AFTER_CHECK.toISOString() });
    expect(toast.showToast).toHaveBeenCalledWith("Invoice a.pdf imported.", "success");
    expect(onImported).toHaveBeenCalledWith("batch-1");
    expect(result.current).toEqual({
      processing: false,
      lastMessage: "Checked 1 PDF file.",
      lastError: "",
    });
  });

  test("commits a clean batch when auto-commit allows it and files it by the committed batch", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF-1.4 a");
    api.commit.mockResolvedValue(batch({ status: "Applied", extractedInvoiceNumber: "INV-9" }));
    renderWatch({ ...SETTINGS, autoCommit: true });
    await advance(STABILITY_WAIT_MS);
    expect(api.commit).toHaveBeenCalledWith("batch-1");
    expect(host.namesIn(`${DONE}/2025/03`)).toEqual(["northfield-INV-9.pdf"]);
  });

  test.each([
    ["an empty body", undefined],
    ["null", null],
  ])(
    "a commit answered with %s still files the invoice as imported, named from the batch as read",
    async (_, answer) => {
      host.addFile(`${INBOX}/a.pdf`, "%PDF-1.4 a");
      api.commit.mockResolvedValue(answer);
      const { result, onImported } = renderWatch({ ...SETTINGS, autoCommit: true });
      await advance(STABILITY_WAIT_MS);
      expect(host.namesIn(`${DONE}/2025/03`)).toEqual(["northfield-INV-2025-001.pdf"]);
      expect(host.namesIn(FAILED)).toEqual([]);
      expect(Object.keys(storedLedger())).toEqual([`a.pdf:${hex("%PDF-1.4 a")}`]);
      expect(onImported).toHaveBeenCalledWith("batch-1");
      expect(result.current.lastError).toBe("");
    },
  );

  test("an inbox without PDF files is checked and its ledger written back unchanged", async () => {
    const ledger = { "old.pdf:00": "2025-01-01T00:00:00.000Z" };
    window.localStorage.setItem(LEDGER_KEY, JSON.stringify(ledger));
    host.addFile(`${INBOX}/notes.txt`, "hello");
    host.addFile(`${INBOX}/a.pdf.part`, "%PDF");
    host.folders.add(`${INBOX}/old.pdf`);
    const { result } = renderWatch();
    await advance(0);
    expect(result.current.lastMessage).toBe("Inbox checked.");
    expect(storedLedger()).toEqual(ledger);
    expect(api.uploadInvoice).not.toHaveBeenCalled();
  });

  test("handles files in the locale's order of their names", async () => {
    for (const name of ["c.pdf", "B.pdf", "a.pdf"])
      host.addFile(`${INBOX}/${name}`, `%PDF ${name}`);
    api.uploadInvoice.mockImplementation(async (file) => batch({ id: file.name }));
    api.getBatch.mockImplementation(async (id) => batch({ id, extractedInvoiceNumber: id }));
    const { result } = renderWatch();
    await advance(3 * STABILITY_WAIT_MS);
    expect(api.uploadInvoice.mock.calls.map(([file]) => file.name)).toEqual([
      "a.pdf",
      "B.pdf",
      "c.pdf",
    ]);
    expect(result.current.lastMessage).toBe("Checked 3 PDF files.");
  });

  test.each([
    ["an empty file", "", [] as number[]],
    ["a file whose size changes between the reads", "%PDF-1.4 grown", [8]],
  ])("leaves %s in the inbox without a word", async (_, content, sizes) => {
    host.addFile(`${INBOX}/a.pdf`, content);
    host.reportedSizes.set(`${INBOX}/a.pdf`, sizes);
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(api.uploadInvoice).not.toHaveBeenCalled();
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
    expect(storedLedger()).toEqual({});
    expect(toast.showToast).not.toHaveBeenCalled();
    expect(result.current).toEqual({
      processing: false,
      lastMessage: "Checked 1 PDF file.",
      lastError: "",
    });
  });

  test("leaves a file alone whose name and content are in the ledger, and counts it", async () => {
    window.localStorage.setItem(
      LEDGER_KEY,
      JSON.stringify({ [`a.pdf:${hex("%PDF a")}`]: "2025-01-01T00:00:00.000Z" }),
    );
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.addFile(`${INBOX}/b.pdf`, "%PDF a");
    const { result } = renderWatch();
    await advance(2 * STABILITY_WAIT_MS);
    expect(api.uploadInvoice.mock.calls.map(([file]) => file.name)).toEqual(["b.pdf"]);
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
    expect(result.current.lastMessage).toBe("Checked 2 PDF files.");
  });

  test("a file dropped again after its import is left in the inbox", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    renderWatch();
    await advance(STABILITY_WAIT_MS);
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    await advance(60_000 + STABILITY_WAIT_MS);
    expect(api.uploadInvoice).toHaveBeenCalledTimes(1);
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
  });

  test("moves a file whose extraction failed into the failed folder, without a ledger key", async () => {
    host.addFile(`${INBOX}/Scan 01.PDF`, "%PDF scan");
    api.getBatch.mockResolvedValue(
      batch({ status: "ExtractionFailed", extractionError: "Unreadable scan." }),
    );
    const { result, onImported } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(host.namesIn(FAILED)).toEqual(["2025-03-07T14-05-09-123Z-Scan-01.PDF"]);
    expect(storedLedger()).toEqual({});
    expect(toast.showToast).toHaveBeenCalledWith("Moved failed invoice Scan 01.PDF.", "error");
    expect(onImported).not.toHaveBeenCalled();
    expect(result.current).toEqual({
      processing: false,
      lastMessage: "Checked 1 PDF file.",
      lastError: "Unreadable scan.",
    });
  });

  test('an extraction failure without a reason reads "Extraction failed."', async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    api.getBatch.mockResolvedValue(batch({ status: "ExtractionFailed", extractionError: null }));
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(result.current.lastError).toBe("Extraction failed.");
  });

  test("a taken name in the month folder gives the name with the milliseconds and keeps the first file", async () => {
    host.folders.add(`${DONE}/2025`).add(`${DONE}/2025/03`);
    host.addFile(`${DONE}/2025/03/northfield-INV-2025-001.pdf`, "%PDF first");
    host.addFile(`${INBOX}/a.pdf`, "%PDF second");
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    const second = `${DONE}/2025/03/northfield-INV-2025-001-${AFTER_CHECK.getTime()}.pdf`;
    expect(host.text(second)).toBe("%PDF second");
    expect(host.text(`${DONE}/2025/03/northfield-INV-2025-001.pdf`)).toBe("%PDF first");
    expect(toast.showToast).toHaveBeenCalledWith("Invoice a.pdf imported.", "success");
    expect(result.current.lastError).toBe("");
  });

  test("a file that cannot be moved anywhere stays in the inbox with its key, and is not uploaded again", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.folders.add(`${DONE}/2025`).add(`${DONE}/2025/03`);
    host.renameRefusedInto.add(`${DONE}/2025/03`).add(FAILED);
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
    expect(storedLedger()).toEqual({ [`a.pdf:${hex("%PDF a")}`]: AFTER_CHECK.toISOString() });
    expect(toast.showToast).toHaveBeenCalledWith("Invoice import failed.", "error");
    expect(result.current.lastError).toBe("Invoice import failed.");

    await advance(60_000 + STABILITY_WAIT_MS);
    expect(api.uploadInvoice).toHaveBeenCalledTimes(1);
  });

  test("a processed folder that refuses the move sends the file to the failed folder", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.folders.add(`${DONE}/2025`).add(`${DONE}/2025/03`);
    host.renameRefusedInto.add(`${DONE}/2025/03`);
    const { result, onImported } = renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(host.namesIn(FAILED)).toEqual(["2025-03-07T14-05-09-123Z-a.pdf"]);
    expect(storedLedger()).toEqual({});
    expect(onImported).not.toHaveBeenCalled();
    expect(result.current.lastError).toBe("Invoice import failed.");
  });

  test("a taken name in the failed folder is not replaced: the file stays with its key", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.addFile(`${FAILED}/2025-03-07T14-05-09-123Z-a.pdf`, "%PDF other");
    api.uploadInvoice.mockRejectedValue(new ApiError(500, "Upload refused."));
    renderWatch();
    await advance(STABILITY_WAIT_MS);
    expect(host.text(`${FAILED}/2025-03-07T14-05-09-123Z-a.pdf`)).toBe("%PDF other");
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
    expect(Object.keys(storedLedger())).toEqual([`a.pdf:${hex("%PDF a")}`]);
  });

  test.each([
    [
      "the upload",
      () => api.uploadInvoice.mockRejectedValue(new ApiError(413, "The file is too large.")),
      "The file is too large.",
    ],
    [
      "a batch read",
      () => api.getBatch.mockRejectedValue(new ApiError(404, "Not found.")),
      "Not found.",
    ],
    [
      "the commit",
      () => api.commit.mockRejectedValue(new ApiError(409, "Already committed.")),
      "Already committed.",
    ],
    [
      "a batch read answered with nothing",
      () => api.getBatch.mockResolvedValue(undefined),
      "The server answered without the invoice batch.",
    ],
  ])(
    "a failure of %s moves the file to the failed folder and shows the error's message",
    async (_, fail, message) => {
      fail();
      host.addFile(`${INBOX}/a.pdf`, "%PDF a");
      const { result } = renderWatch({ ...SETTINGS, autoCommit: true });
      await advance(STABILITY_WAIT_MS);
      expect(host.namesIn(FAILED)).toEqual(["2025-03-07T14-05-09-123Z-a.pdf"]);
      expect(storedLedger()).toEqual({});
      expect(toast.showToast).toHaveBeenCalledWith(message, "error");
      expect(result.current.lastError).toBe(message);
    },
  );

  test("an extraction still running after 120 reads sends the file to the failed folder", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    api.getBatch.mockResolvedValue(batch({ status: "Extracting" }));
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS + 119 * 60_000);
    expect(api.getBatch).toHaveBeenCalledTimes(120);
    expect(result.current.processing).toBe(true);
    await advance(60_000);
    expect(api.getBatch).toHaveBeenCalledTimes(120);
    expect(host.namesIn(FAILED)).toHaveLength(1);
    expect(result.current.lastError).toBe("Invoice extraction did not finish in time.");
  });

  test("waits for the batch to leave the in-progress statuses", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    api.getBatch
      .mockResolvedValueOnce(batch({ status: "Uploaded" }))
      .mockResolvedValueOnce(batch({ status: "Extracting" }))
      .mockResolvedValueOnce(batch({ status: "Applying" }));
    const { result } = renderWatch();
    await advance(STABILITY_WAIT_MS + 2 * 60_000);
    expect(result.current.processing).toBe(true);
    await advance(60_000);
    expect(api.getBatch).toHaveBeenCalledTimes(4);
    expect(result.current.lastMessage).toBe("Checked 1 PDF file.");
  });
});

describe("a pass that stops", () => {
  test.each([
    ["the listing", "fs.read_dir"],
    ["a status read", "fs.stat"],
    ["a whole-file read", "fs.read_file"],
  ])('a failure of %s shows "Folder watch failed." and keeps the last message', async (_, cmd) => {
    const { result } = renderWatch();
    await advance(0);
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.failing.add(cmd);
    await advance(60_000 + STABILITY_WAIT_MS);
    expect(toast.showToast).toHaveBeenCalledWith("Folder watch failed.", "error");
    expect(host.namesIn(INBOX)).toEqual(["a.pdf"]);
    expect(result.current).toEqual({
      processing: false,
      lastMessage: "Inbox checked.",
      lastError: "Folder watch failed.",
    });
  });

  test("keeps the keys it recorded before a later file's failure", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    host.addFile(`${INBOX}/b.pdf`, "%PDF b");
    host.folders.add(`${DONE}/2025`).add(`${DONE}/2025/03`);
    host.renameRefusedInto.add(`${DONE}/2025/03`).add(FAILED);
    api.uploadInvoice.mockImplementation(async (file) => {
      if (file.name === "a.pdf") host.failing.add("fs.stat");
      return batch();
    });
    const { result } = renderWatch();
    await advance(2 * STABILITY_WAIT_MS);
    expect(Object.keys(storedLedger())).toEqual([`a.pdf:${hex("%PDF a")}`]);
    expect(result.current.lastError).toBe("Folder watch failed.");
    expect(result.current.lastMessage).toBe("");
  });

  test("a ledger that cannot be written is reported with the storage's message", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const { result } = renderWatch();
    await advance(0);
    expect(result.current.lastError).toBe("The quota has been exceeded.");
    expect(toast.showToast).toHaveBeenCalledWith("The quota has been exceeded.", "error");
  });

  test("outside the host the listing fails with the bridge's own message", async () => {
    vi.unstubAllGlobals();
    const { result } = renderWatch();
    await advance(0);
    expect(result.current.lastError).toBe("The host bridge is not available outside the host");
  });
});

describe("the schedule", () => {
  test("runs nothing while the watch is not active", async () => {
    renderWatch({ ...SETTINGS, failedFolder: "" });
    await advance(10 * 60_000);
    expect(host.bridge.calls).toEqual([]);
  });

  test("passes again every poll interval, and stops when it is unmounted", async () => {
    const { result, unmount } = renderWatch();
    await advance(0);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(1);
    await advance(60_000);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(2);
    expect(result.current.lastMessage).toBe("Inbox checked.");
    unmount();
    await advance(5 * 60_000);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(2);
  });

  test("a tick during a long pass starts nothing, and nothing is queued", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    api.getBatch
      .mockResolvedValueOnce(batch({ status: "Extracting" }))
      .mockResolvedValueOnce(batch({ status: "Extracting" }));
    renderWatch({ ...SETTINGS, pollIntervalSeconds: 3 });
    await advance(3000 + 2 * 3000);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(1);
    await advance(3000);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(2);
  });

  test("new settings during a pass: it ends with the old ones, and the next comes one new interval after", async () => {
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    const { rerender } = renderWatch();
    const saved = { ...SETTINGS, pollIntervalSeconds: 30, processedFolder: "/home/ann/elsewhere" };
    rerender({ settings: saved });
    await advance(STABILITY_WAIT_MS);
    expect(host.namesIn(`${DONE}/2025/03`)).toEqual(["northfield-INV-2025-001.pdf"]);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(1);
    await advance(30_000 - STABILITY_WAIT_MS - 1);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(1);
    await advance(1);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(2);
  });

  test("a new onImported function restarts nothing, and the pass calls the latest one", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = renderHook(
      (props: { onImported: (id: string) => void }) => useFolderWatch(SETTINGS, props.onImported),
      {
        initialProps: { onImported: first },
      },
    );
    host.addFile(`${INBOX}/a.pdf`, "%PDF a");
    await advance(0);
    rerender({ onImported: latest });
    await advance(60_000 + STABILITY_WAIT_MS);
    expect(host.bridge.calls.filter(({ cmd }) => cmd === "fs.read_dir")).toHaveLength(2);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith("batch-1");
  });
});
