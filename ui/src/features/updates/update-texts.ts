import type { ShownUpdate, UpdateMode } from "./find-update";

export const UPDATE_TITLE = "Update available";
export const LATER_LABEL = "Later";
export const RESTART_FAILED = "Restart failed";
export const UPDATE_FAILED = "Update failed";

export const ACTION_LABELS: Record<UpdateMode, string> = {
  ota: "Restart now",
  native: "Install now",
};

export function updateDescription({ version, mode }: ShownUpdate): string {
  return mode === "ota"
    ? `Version ${version} is ready — restart to apply`
    : `Version ${version} is ready to install`;
}

export function busyText(mode: UpdateMode, progressPercent: number): string {
  if (mode === "ota") return "Restarting…";
  return progressPercent < 100 ? `Downloading... ${progressPercent}%` : "Installing...";
}
