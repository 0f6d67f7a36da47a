import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { authApi, sessionRefresher, tokenStorage } from "@/app/services";
import { resumeSession } from "@/features/auth/resume-session";
import type { LoginCredentials, User } from "@/features/auth/types";
import { useNavigation } from "@/lib/navigation";

export interface AuthContextValue {
  user: User | null;
  /** True from mount until the start-up check of the stored session has ended. */
  isLoading: boolean;
  isAuthenticated: boolean;
  /** Fails as the sign-in request or the token store fails. */
  login: (credentials: LoginCredentials) => Promise<void>;
  /** Never fails; always ends signed out. */
  logout: () => Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

/** Decides at start-up whether a stored session resumes, and provides sign-in and sign-out. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const { navigate } = useNavigation();
  const [session, setSession] = useState<{ user: User | null; isLoading: boolean }>({
    user: null,
    isLoading: true,
  });
  const started = useRef(false);

  useEffect(() => {
    // Once per page life, also when development mode mounts effects twice.
    if (started.current) return;
    started.current = true;
    void resumeSession(tokenStorage, sessionRefresher).then((user) => {
      setSession({ user, isLoading: false });
      navigate(user ? "batches" : "login");
    });
  }, [navigate]);

  const login = useCallback(
    async (credentials: LoginCredentials) => {
      const { user } = await authApi.login(credentials);
      setSession({ user, isLoading: false });
      navigate("batches");
    },
    [navigate],
  );

  const logout = useCallback(async () => {
    try {
      await authApi.logout();
    } catch {
      // Only the store's clear can fail; the memory is already empty, so try the store once more.
      tokenStorage.clearTokens().catch(() => undefined);
    }
    setSession({ user: null, isLoading: false });
    navigate("login");
  }, [navigate]);

  const value = useMemo<AuthContextValue>(
    () => ({ ...session, isAuthenticated: session.user !== null, login, logout }),
    [session, login, logout],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const context = useContext(AuthContext);
  if (!context) throw new Error("useAuth must be used within an AuthProvider");
  return context;
}
