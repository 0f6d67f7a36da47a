import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { badgeVariants } from "@/components/ui/badge";
import { StatusBadge } from "@/features/batches/status-badge";

describe("StatusBadge", () => {
  it.each([
    ["ExtractionFailed", "destructive"],
    ["Cancelled", "destructive"],
    ["Reviewing", "secondary"],
    ["Uploaded", "outline"],
    ["Extracting", "outline"],
    ["Applying", "outline"],
    ["Applied", "outline"],
    ["OnHold", "outline"],
    ["constructor", "outline"],
    ["reviewing", "outline"],
  ] as const)("shows %s as received in the %s look", (status, variant) => {
    render(<StatusBadge status={status} />);
    expect(screen.getByText(status).className).toBe(badgeVariants({ variant }));
  });
});
