import { LoaderCircle, LogIn } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { ScreenHeading } from "@/components/ui/screen-heading";
import { useAuth } from "@/features/auth/auth-provider";
import { getApiBaseUrl, saveApiBaseUrl } from "@/lib/api/base-url";
import { reloadPage } from "@/lib/reload-page";

/** The sign-in screen; it also changes the stock server's address, which needs a page reload. */
export function LoginScreen() {
  const { login } = useAuth();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [apiUrl, setApiUrl] = useState(getApiBaseUrl);
  const [error, setError] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const fieldId = useId();

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setError("");
    setSubmitting(true);
    try {
      const trimmedUrl = apiUrl.trim();
      const newUrl = trimmedUrl.endsWith("/") ? trimmedUrl.slice(0, -1) : trimmedUrl;
      if (newUrl !== "" && newUrl !== getApiBaseUrl()) {
        // The clients read the address once, at script start.
        saveApiBaseUrl(newUrl);
        reloadPage();
        return;
      }
      await login({ email: email.trim(), password });
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "Sign in failed.");
    } finally {
      setSubmitting(false);
    }
  }

  return (
    <div className="flex h-full min-h-screen w-full items-center justify-center bg-muted/30 px-6">
      <form
        onSubmit={(event) => void handleSubmit(event)}
        className="w-full max-w-sm rounded-lg border bg-background p-6 shadow-sm"
      >
        <div className="mb-6">
          <ScreenHeading className="text-xl font-semibold tracking-normal">
            Brindlewharf Invoice Import
          </ScreenHeading>
          <p className="text-sm text-muted-foreground">
            Sign in to import scanned supplier invoices.
          </p>
        </div>
        {error && (
          <div className="mb-4 rounded-md bg-destructive/10 p-3 text-sm text-destructive">
            {error}
          </div>
        )}
        <div className="space-y-4">
          <div className="space-y-1">
            <label htmlFor={`${fieldId}-email`} className="text-sm font-medium">
              Email
            </label>
            <Input
              id={`${fieldId}-email`}
              type="email"
              autoComplete="email"
              required
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </div>
          <div className="space-y-1">
            <label htmlFor={`${fieldId}-password`} className="text-sm font-medium">
              Password
            </label>
            <Input
              id={`${fieldId}-password`}
              type="password"
              autoComplete="current-password"
              required
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </div>
          <div className="space-y-1">
            <label htmlFor={`${fieldId}-api-url`} className="text-sm font-medium">
              API URL
            </label>
            <Input
              id={`${fieldId}-api-url`}
              required
              value={apiUrl}
              onChange={(event) => setApiUrl(event.target.value)}
            />
          </div>
        </div>
        <Button type="submit" className="mt-6 w-full" disabled={submitting}>
          {submitting ? <LoaderCircle className="animate-spin" /> : <LogIn />}
          Sign in
        </Button>
      </form>
    </div>
  );
}
