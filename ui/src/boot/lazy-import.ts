// The lazy-import step: loads a module on demand after preloading its files.

/** Paths this step has already put into the document head; no file is added twice. */
const addedFiles = new Set<string>();

function addLink(path: string): Promise<void> | undefined {
  if (addedFiles.has(path)) return undefined;
  addedFiles.add(path);

  const isStyleSheet = path.endsWith(".css");
  const link = document.createElement("link");
  link.rel = isStyleSheet ? "stylesheet" : "modulepreload";
  if (!isStyleSheet) link.as = "script";
  link.crossOrigin = "";
  link.href = path;
  document.head.appendChild(link);
  if (!isStyleSheet) return undefined;

  return new Promise((resolve, reject) => {
    link.addEventListener("load", () => resolve());
    link.addEventListener("error", () => reject(new Error(`Unable to preload CSS for ${path}`)));
  });
}

/**
 * Adds a module-preload link for each script file and a style-sheet link for each style sheet,
 * waits for the style sheets so that nothing is drawn unstyled, then calls `load`. A style sheet
 * that fails to load fails the step and `load` is not called.
 */
export async function lazyImport<T>(load: () => Promise<T>, files: readonly string[]): Promise<T> {
  const outcomes = await Promise.allSettled(files.map(addLink));
  for (const outcome of outcomes) {
    if (outcome.status === "rejected") throw outcome.reason;
  }
  return load();
}
