import { Badge, type BadgeProps } from "@/components/ui/badge";

// A Map, so that a status such as "constructor" cannot hit an object's inherited members.
const variantByStatus = new Map<string, BadgeProps["variant"]>([
  ["ExtractionFailed", "destructive"],
  ["Cancelled", "destructive"],
  ["Reviewing", "secondary"],
]);

/** A batch status exactly as the server sent it; statuses the page does not know look neutral. */
export function StatusBadge({ status }: { status: string }) {
  return <Badge variant={variantByStatus.get(status) ?? "outline"}>{status}</Badge>;
}
