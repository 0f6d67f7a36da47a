import { useEffect, useRef, type RefObject } from "react";

/**
 * True while the component is mounted. An answer that arrives after the user has left is checked
 * against it before it navigates, shows a toast or calls back: such effects outlive the component.
 */
export function useMountedRef(): RefObject<boolean> {
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
