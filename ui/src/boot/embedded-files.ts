/**
 * Absolute paths of the built page files that are loaded on demand. The build writes the hashed
 * path of each file over its placeholder (build/embedded-files-plugin.ts).
 */
export const embeddedFiles = {
  mainScript: "__EMBEDDED_FILE__:mainScript",
  mainStyleSheet: "__EMBEDDED_FILE__:mainStyleSheet",
  updaterBinding: "__EMBEDDED_FILE__:updaterBinding",
  processBinding: "__EMBEDDED_FILE__:processBinding",
} as const;
