import type { HTMLAttributes } from "react";
import { SCREEN_HEADING } from "@/lib/focus-landing";
import { joinClasses } from "@/lib/join-classes";

const marker = { [SCREEN_HEADING]: "" };

/**
 * A screen's title. A screen change puts the focus on it, so that the keyboard goes on from the
 * top of the new screen and a screen reader reads its name; it takes the focus without joining
 * the Tab order, and shows no ring, being no control.
 */
export function ScreenHeading({ className, ...props }: HTMLAttributes<HTMLHeadingElement>) {
  return (
    <h1 tabIndex={-1} {...marker} className={joinClasses("outline-none", className)} {...props} />
  );
}
