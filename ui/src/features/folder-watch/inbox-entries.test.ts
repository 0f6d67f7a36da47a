import { expect, test } from "vitest";
import { selectInboxPdfs } from "@/features/folder-watch/inbox-entries";

test.each([
  [
    "any case of .pdf",
    [
      { name: "a.PDF", isFile: true },
      { name: "b.Pdf", isFile: true },
    ],
    ["a.PDF", "b.Pdf"],
  ],
  ["not a partial download", [{ name: "a.pdf.part", isFile: true }], []],
  ["not a folder", [{ name: "old.pdf", isFile: false, isDirectory: true }], []],
  ["an entry without isFile", [{ name: "a.pdf" }], ["a.pdf"]],
  ["not an entry without a name", [{ isFile: true }], []],
  [
    "not other files",
    [
      { name: "notes.txt", isFile: true },
      { name: "pdf", isFile: true },
    ],
    [],
  ],
  [
    "the locale's order, not character codes",
    [
      { name: "c.pdf", isFile: true },
      { name: "B.pdf", isFile: true },
      { name: "a.pdf", isFile: true },
    ],
    ["a.pdf", "B.pdf", "c.pdf"],
  ],
])("keeps %s", (_, entries, names) => {
  expect(selectInboxPdfs(entries)).toEqual(names);
});
