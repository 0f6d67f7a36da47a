import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export type Screen = "login" | "batches" | "review" | "settings";

/** The screen's parameters; only "review" has one, the batch `id`. */
export type ScreenParams = Record<string, string>;

interface NavigationContextValue {
  screen: Screen;
  params: ScreenParams;
  navigate: (screen: Screen, params?: ScreenParams) => void;
}

const NavigationContext = createContext<NavigationContextValue | null>(null);

/**
 * Which screen is shown, in memory only: no address, no history. Going back is an explicit
 * `navigate` to a named screen.
 */
export function NavigationProvider({
  children,
  initialScreen = "login",
}: {
  children: ReactNode;
  initialScreen?: Screen;
}) {
  const [state, setState] = useState<{ screen: Screen; params: ScreenParams }>({
    screen: initialScreen,
    params: {},
  });
  const navigate = useCallback((screen: Screen, params?: ScreenParams) => {
    setState({ screen, params: params ?? {} });
  }, []);
  const context = useMemo(() => ({ ...state, navigate }), [state, navigate]);
  return <NavigationContext.Provider value={context}>{children}</NavigationContext.Provider>;
}

export function useNavigation(): NavigationContextValue {
  const context = useContext(NavigationContext);
  if (!context) throw new Error("useNavigation must be used within a NavigationProvider");
  return context;
}
