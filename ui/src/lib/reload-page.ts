/** Loads the page afresh, so that everything made at script start is made again. */
export function reloadPage(): void {
  window.location.reload();
}
