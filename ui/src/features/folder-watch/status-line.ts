import type { FolderWatchState } from "@/features/folder-watch/types";

/** The watch's status line shown by the sidebar and the settings screen. */
export function watchStatusLine(state: FolderWatchState): string {
  if (state.processing) return "Checking inbox";
  return state.lastMessage || "Idle";
}
