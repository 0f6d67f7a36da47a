export type ResolveMode = "product" | "offer" | "create" | "create-line" | "override" | "skip";

/** The dialog's modes in the order of their tabs. */
export const RESOLVE_MODES: readonly { mode: ResolveMode; label: string }[] = [
  { mode: "product", label: "Match product" },
  { mode: "offer", label: "Use catalogue" },
  { mode: "create", label: "Create from catalogue" },
  { mode: "create-line", label: "Create from line" },
  { mode: "override", label: "Override" },
  { mode: "skip", label: "Skip" },
];
