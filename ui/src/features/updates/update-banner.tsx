/** The floating card that offers a staged script bundle or a native update. */
export function UpdateBanner() {
  return null;
}
