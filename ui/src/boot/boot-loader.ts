// The boot loader's entry: runs a staged OTA bundle that passes its checks, or else imports the
// embedded build of the application script after its style sheet.

import { embeddedFiles } from "./embedded-files";
import { isHostRuntime } from "./host-bridge";
import { lazyImport } from "./lazy-import";
import { loadStagedOtaBundle } from "./staged-bundle";

/** Imports the main application script shipped with the host, once its style sheet has loaded. */
export async function importEmbeddedBuild(): Promise<void> {
  const { mainScript, mainStyleSheet } = embeddedFiles;
  await lazyImport(() => import(/* @vite-ignore */ mainScript), [mainScript, mainStyleSheet]);
}

function runClassicScript(text: string): void {
  const script = document.createElement("script");
  script.text = text;
  document.head.appendChild(script);
}

export async function runBootLoader(): Promise<void> {
  if (isHostRuntime()) {
    try {
      const bundle = await loadStagedOtaBundle();
      if (bundle) {
        // The bundle carries its own styles and its own booted mark; what it throws while it
        // runs is not seen here, and its attempts count is what drops a bundle that fails.
        runClassicScript(bundle);
        return;
      }
    } catch (error) {
      console.error("[OTA] boot loader failed; starting embedded build", error);
    }
  }
  await importEmbeddedBuild();
}
