import type { ReactNode } from "react";
import { focusRing } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

/** One navigation item of the sidebar; the active one stands out on the background colour. */
export function SidebarLink({
  active,
  onClick,
  children,
}: {
  active: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={onClick}
      className={joinClasses(
        "flex w-full items-center gap-2 rounded-md px-3 py-2 text-left text-sm font-medium",
        focusRing,
        active
          ? "bg-background shadow-sm"
          : "text-muted-foreground hover:bg-background/70 hover:text-foreground",
      )}
    >
      {children}
    </button>
  );
}
