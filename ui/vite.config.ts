import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { embeddedFilesPlugin } from "./build/embedded-files-plugin";
import { sizeReportPlugin } from "./build/size-report-plugin";

const here = import.meta.dirname;

// Every page file is an entry of its own: the boot loader (from index.html), the main
// application script and the two bindings that the update banner loads on demand.
const entries = {
  index: resolve(here, "index.html"),
  main: resolve(here, "src/main.tsx"),
  "updater-binding": resolve(here, "src/bindings/updater.ts"),
  "process-binding": resolve(here, "src/bindings/process.ts"),
};

/** The boot loader's modules stay in the boot loader script, which the other scripts import. */
function bootLoaderChunk(id: string): string | undefined {
  return id.startsWith(resolve(here, "src/boot") + "/") || id === entries.index
    ? "index"
    : undefined;
}

export default defineConfig({
  plugins: [
    react(),
    embeddedFilesPlugin({
      mainScript: "main",
      updaterBinding: "updater-binding",
      processBinding: "process-binding",
    }),
    sizeReportPlugin({ main: 300 * 1024, index: 6 * 1024 }),
  ],
  resolve: {
    alias: { "@": resolve(here, "src") },
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Terser packs the main script a few per cent tighter than the default minifier.
    minify: "terser",
    terserOptions: { compress: { passes: 2 } },
    // The boot loader preloads the main script itself.
    modulePreload: false,
    rollupOptions: {
      input: entries,
      // The bindings are reached only through import(), so their exports must survive.
      preserveEntrySignatures: "exports-only",
      output: {
        entryFileNames: (chunk) =>
          chunk.name.endsWith("-binding") ? "assets/index-[hash].js" : "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        manualChunks: bootLoaderChunk,
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    unstubGlobals: true,
    // jsdom computes styles for each role query; on a loaded machine (or two cores) a first test
    // that renders a whole screen can pass 5 s.
    testTimeout: 20_000,
  },
});
