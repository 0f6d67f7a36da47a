import { LoaderCircle, LogOut } from "lucide-react";
import { Button } from "@/components/ui/button";
import { AuthProvider, useAuth } from "@/features/auth/auth-provider";
import { LoginScreen } from "@/features/auth/login-screen";
import { useNavigation } from "@/lib/navigation";

/** The session frame: start-up spinner, sign-in screen, or the signed-in view. */
function SessionFrame() {
  const { isLoading, isAuthenticated, user, logout } = useAuth();
  const { screen } = useNavigation();

  if (isLoading) {
    return (
      <div className="flex h-screen items-center justify-center text-muted-foreground">
        <LoaderCircle className="mr-2 animate-spin" />
        Starting invoice import
      </div>
    );
  }
  if (!isAuthenticated || screen === "login") return <LoginScreen />;

  // Stands in for the application shell until it is built.
  const name = [user?.firstName, user?.lastName].filter(Boolean).join(" ") || user?.email;
  return (
    <div className="flex h-screen flex-col items-center justify-center gap-4">
      <p className="text-sm">Signed in as {name}</p>
      <Button type="button" variant="outline" onClick={() => void logout()}>
        <LogOut />
        Sign out
      </Button>
    </div>
  );
}

export function App() {
  return (
    <AuthProvider>
      <SessionFrame />
    </AuthProvider>
  );
}
