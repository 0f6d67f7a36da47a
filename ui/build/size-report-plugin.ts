import type { Plugin } from "vite";

/** Printed budgets in bytes, by chunk name; going over only prints a note. */
export type SizeBudgets = Record<string, number>;

const kilobytes = (bytes: number): string => `${(bytes / 1024).toFixed(1)} KB`;

/** Prints the size of every built file after the build is written; never fails the build. */
export function sizeReportPlugin(budgets: SizeBudgets): Plugin {
  return {
    name: "brindlewharf:size-report",
    apply: "build",
    writeBundle(_options, bundle) {
      const lines = Object.values(bundle)
        .sort((a, b) => a.fileName.localeCompare(b.fileName))
        .map((output) => {
          const bytes =
            output.type === "chunk"
              ? Buffer.byteLength(output.code)
              : Buffer.byteLength(output.source);
          const budget = output.type === "chunk" ? budgets[output.name] : undefined;
          const note =
            budget === undefined
              ? ""
              : `  (${output.name}, budget ${kilobytes(budget)}${bytes > budget ? ", OVER BUDGET" : ""})`;
          return `  ${output.fileName.padEnd(32)} ${kilobytes(bytes).padStart(10)}${note}`;
        });
      console.log(["Page files:", ...lines].join("\n"));
    },
  };
}
