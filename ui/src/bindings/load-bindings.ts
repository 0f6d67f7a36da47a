// Loads the two binding scripts on demand through the boot loader's lazy-import step.

import { embeddedFiles } from "@/boot/embedded-files";
import { lazyImport } from "@/boot/lazy-import";

type UpdaterBinding = typeof import("./updater");
type ProcessBinding = typeof import("./process");

export function loadUpdaterBinding(): Promise<UpdaterBinding> {
  const path = embeddedFiles.updaterBinding;
  return lazyImport(() => import(/* @vite-ignore */ path) as Promise<UpdaterBinding>, [path]);
}

export function loadProcessBinding(): Promise<ProcessBinding> {
  const path = embeddedFiles.processBinding;
  return lazyImport(() => import(/* @vite-ignore */ path) as Promise<ProcessBinding>, [path]);
}
