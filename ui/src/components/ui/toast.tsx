import { CircleAlert, CircleCheck, TriangleAlert, X, type LucideIcon } from "lucide-react";
import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { inFrontOfModals } from "@/components/ui/modal-layer";
import { focusRing } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

export type ToastType = "success" | "error" | "warning";

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export const TOAST_DURATION_MS = 3500;
export const MAX_TOASTS = 5;

const toastLook: Record<ToastType, { className: string; Icon: LucideIcon }> = {
  success: { className: "bg-green-600", Icon: CircleCheck },
  error: { className: "bg-destructive", Icon: CircleAlert },
  warning: { className: "bg-amber-600", Icon: TriangleAlert },
};

interface ToastContextValue {
  showToast: (message: string, type?: ToastType) => void;
}

const ToastContext = createContext<ToastContextValue | null>(null);

/** Short notices at the bottom of the window: each for 3.5 s, the newest five at most. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(0);

  const dismiss = useCallback((id: number) => {
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const showToast = useCallback(
    (message: string, type: ToastType = "success") => {
      const id = nextId.current;
      nextId.current += 1;
      setToasts((list) => [...list, { id, message, type }].slice(-MAX_TOASTS));
      setTimeout(() => dismiss(id), TOAST_DURATION_MS);
    },
    [dismiss],
  );

  const context = useMemo(() => ({ showToast }), [showToast]);

  return (
    <ToastContext.Provider value={context}>
      {children}
      {toasts.length > 0 && (
        <div
          role="status"
          aria-live="polite"
          {...inFrontOfModals}
          // The area spans the window; only the toasts take the pointer, so clicks beside them
          // reach what lies underneath.
          className="pointer-events-none fixed inset-x-0 bottom-6 z-50 flex flex-col items-center gap-2 px-4"
        >
          {toasts.map(({ id, message, type }) => {
            const { className, Icon } = toastLook[type];
            return (
              <div
                key={id}
                data-testid="toast"
                className={joinClasses(
                  "pointer-events-auto flex w-full max-w-sm items-center gap-2 rounded-lg px-4 py-3 text-white shadow-lg",
                  className,
                )}
              >
                <Icon className="h-4 w-4 shrink-0" aria-hidden />
                <span className="flex-1 text-sm font-medium">{message}</span>
                <button
                  type="button"
                  aria-label="Close"
                  onClick={() => dismiss(id)}
                  className={joinClasses("rounded p-0.5 opacity-70 hover:opacity-100", focusRing)}
                >
                  <X className="h-3.5 w-3.5" aria-hidden />
                </button>
              </div>
            );
          })}
        </div>
      )}
    </ToastContext.Provider>
  );
}

export function useToast(): ToastContextValue {
  const context = useContext(ToastContext);
  if (!context) throw new Error("useToast must be used within a ToastProvider");
  return context;
}
