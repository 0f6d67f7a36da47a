import { describe, expect, test } from "vitest";
import { groupLines } from "@/features/review/line-groups";
import { aBatch, aLine } from "@/features/review/fake-review-data";

const ids = (lines: { id: string }[]) => lines.map((line) => line.id);

describe("groupLines", () => {
  test("exception lines with a catalogue suggestion come first, each group by line number", () => {
    const batch = aBatch({
      lines: [
        aLine({
          id: "5",
          lineNumber: 5,
          matchStatus: "Exception",
          exceptionReason: "FuzzySuggestion",
          suggestedSupplierOfferId: "o5",
        }),
        aLine({ id: "2", lineNumber: 2, matchStatus: "Exception" }),
        aLine({
          id: "7",
          lineNumber: 7,
          matchStatus: "Exception",
          exceptionReason: "CodeNameMismatch",
        }),
        aLine({
          id: "3",
          lineNumber: 3,
          matchStatus: "Exception",
          exceptionReason: "CodeNameMismatch",
          suggestedSupplierOfferId: "o3",
        }),
        aLine({
          id: "1",
          lineNumber: 1,
          matchStatus: "Exception",
          exceptionReason: "NoMatch",
          suggestedSupplierOfferId: "o1",
        }),
        aLine({
          id: "4",
          lineNumber: 4,
          matchStatus: "Exception",
          exceptionReason: "FuzzySuggestion",
          suggestedSupplierOfferId: "",
        }),
      ],
    });
    expect(ids(groupLines(batch).exceptions)).toEqual(["3", "5", "1", "2", "4", "7"]);
  });

  test("ready lines split by match type in the server's order; other statuses go nowhere", () => {
    const batch = aBatch({
      lines: [
        aLine({ id: "a", matchStatus: "Resolved", matchType: "ManualCreate" }),
        aLine({ id: "b", matchStatus: "Matched" }),
        aLine({ id: "c", matchStatus: "Matched", matchType: "AutoCreate" }),
        aLine({ id: "d", matchStatus: "Skipped" }),
        aLine({ id: "e", matchStatus: "Resolved", matchType: "Exact" }),
        aLine({ id: "f", matchStatus: "Pending" }),
        aLine({ id: "g", matchStatus: "matched" }),
        aLine({ id: "h", matchStatus: "Matched", matchType: "ManualCreateFromLine" }),
        aLine({ id: "i", matchStatus: "Matched", matchType: null }),
      ],
    });
    expect(groupLines(batch)).toEqual({
      existingProduct: [batch.lines?.[1], batch.lines?.[4], batch.lines?.[8]],
      willCreate: [batch.lines?.[0], batch.lines?.[2], batch.lines?.[7]],
      exceptions: [],
    });
  });

  test("a batch without lines has empty groups", () => {
    expect(groupLines(aBatch({ lines: undefined }))).toEqual({
      existingProduct: [],
      willCreate: [],
      exceptions: [],
    });
  });
});
