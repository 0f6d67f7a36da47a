import type { OutputBundle, OutputChunk } from "rollup";
import type { Plugin } from "vite";

/** Entry names, as given in the build's inputs, of the files loaded on demand. */
export interface OnDemandEntries {
  mainScript: string;
  updaterBinding: string;
  processBinding: string;
}

const PLACEHOLDER = /__EMBEDDED_FILE__:(\w+)/g;

/** The host embeds exactly these: the page shell, four scripts and one style sheet. */
const PAGE_FILE_COUNTS = { html: 1, js: 4, css: 1 };

function entryChunk(bundle: OutputBundle, name: string): OutputChunk {
  const chunk = Object.values(bundle).find(
    (output): output is OutputChunk =>
      output.type === "chunk" && output.isEntry && output.name === name,
  );
  if (!chunk) throw new Error(`No built entry named ${name}`);
  return chunk;
}

function styleSheetOf(chunk: OutputChunk): string {
  const [styleSheet, ...others] = chunk.viteMetadata?.importedCss ?? [];
  if (!styleSheet || others.length > 0)
    throw new Error(`Expected one style sheet for ${chunk.name}`);
  return styleSheet;
}

function checkPageFileSet(bundle: OutputBundle): void {
  const fileNames = Object.keys(bundle);
  const count = (extension: string) =>
    fileNames.filter((name) => name.endsWith(`.${extension}`)).length;
  const matches = Object.entries(PAGE_FILE_COUNTS).every(
    ([extension, wanted]) => count(extension) === wanted,
  );
  if (!matches || fileNames.length !== 6) {
    throw new Error(
      `The page build must produce exactly six page files, not: ${fileNames.sort().join(", ")}`,
    );
  }
}

/**
 * Writes the hashed paths of the on-demand page files into the placeholders of
 * `src/boot/embedded-files.ts` once every file name is known, and refuses a build whose
 * files differ from the six that the host embeds.
 */
export function embeddedFilesPlugin(entries: OnDemandEntries): Plugin {
  return {
    name: "brindlewharf:embedded-files",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      checkPageFileSet(bundle);
      const main = entryChunk(bundle, entries.mainScript);
      const paths: Record<string, string> = {
        mainScript: `/${main.fileName}`,
        mainStyleSheet: `/${styleSheetOf(main)}`,
        updaterBinding: `/${entryChunk(bundle, entries.updaterBinding).fileName}`,
        processBinding: `/${entryChunk(bundle, entries.processBinding).fileName}`,
      };
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk") continue;
        output.code = output.code.replace(PLACEHOLDER, (placeholder, key: string) => {
          const path = paths[key];
          if (!path) this.error(`Unknown embedded file placeholder ${placeholder}`);
          return path;
        });
      }
    },
  };
}
