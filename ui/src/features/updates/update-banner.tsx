import { Download, LoaderCircle, RefreshCw, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { focusRing } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";
import { useUpdateOffer } from "./use-update-offer";
import {
  ACTION_LABELS,
  busyText,
  LATER_LABEL,
  UPDATE_TITLE,
  updateDescription,
} from "./update-texts";

/**
 * The floating card that offers a restart into a staged script bundle or the installation of a
 * native update. Inside the host it checks 5 s after mount and then every 30 minutes; it shows
 * nothing until a check finds an update.
 */
export function UpdateBanner() {
  const {
    shownUpdate,
    dismissed,
    busy,
    progressPercent,
    actionError,
    dismiss,
    restartIntoBundle,
    installNativeUpdate,
  } = useUpdateOffer();

  if (!shownUpdate || dismissed) return null;
  const { mode } = shownUpdate;
  const ActionIcon = mode === "ota" ? RefreshCw : Download;

  return (
    <div className="fixed bottom-4 right-4 z-[9999] w-80 rounded-lg border border-border bg-card p-4 text-foreground shadow-lg">
      <div className="flex items-start gap-3">
        <RefreshCw className="mt-0.5 h-4 w-4 shrink-0 text-[#3B82F6]" aria-hidden />
        <div className="min-w-0 flex-1">
          <p className="text-sm font-medium">{UPDATE_TITLE}</p>
          <p className="text-xs text-muted-foreground">{updateDescription(shownUpdate)}</p>
        </div>
        {!busy && (
          <button
            type="button"
            aria-label="Close"
            onClick={dismiss}
            className={joinClasses(
              "rounded text-muted-foreground transition-colors hover:text-foreground",
              focusRing,
            )}
          >
            <X className="h-3.5 w-3.5" aria-hidden />
          </button>
        )}
      </div>

      {actionError && <p className="mt-2 text-xs text-destructive">{actionError}</p>}

      {busy ? (
        <div className="mt-3">
          <div className="flex items-center gap-2 text-xs text-muted-foreground">
            <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden />
            <span>{busyText(mode, progressPercent)}</span>
          </div>
          {mode === "native" && (
            <div className="mt-2 h-1.5 w-full overflow-hidden rounded-full bg-muted">
              <div
                data-testid="update-progress"
                className="h-full rounded-full bg-[#3B82F6] transition-[width] duration-300"
                style={{ width: `${progressPercent}%` }}
              />
            </div>
          )}
        </div>
      ) : (
        <div className="mt-3 flex gap-2">
          <Button
            type="button"
            variant="outline"
            size="sm"
            onClick={dismiss}
            className="flex-1 border-border text-xs font-medium hover:bg-muted"
          >
            {LATER_LABEL}
          </Button>
          <Button
            type="button"
            size="sm"
            onClick={mode === "ota" ? restartIntoBundle : installNativeUpdate}
            className="flex-1 bg-[#2563EB] text-xs font-medium text-white hover:bg-[#1D4ED8]"
          >
            <ActionIcon aria-hidden />
            {ACTION_LABELS[mode]}
          </Button>
        </div>
      )}
    </div>
  );
}
