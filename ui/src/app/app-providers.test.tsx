import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test, vi } from "vitest";
import { AppProviders } from "@/app/app-providers";
import { useToast } from "@/components/ui/toast";
import { useAuth } from "@/features/auth/auth-provider";
import { useNavigation } from "@/lib/navigation";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);
vi.mock("@/app/services", async () =>
  (await import("@/features/auth/fake-session")).sessionWith([]),
);

/** Stands for any child of the root, such as the frame or the update banner beside it. */
function Child({ name }: { name: string }) {
  const { screen: current } = useNavigation();
  const { isLoading } = useAuth();
  const { showToast } = useToast();
  return (
    <button type="button" onClick={() => showToast(`${name} on ${current}`)}>
      {name} {isLoading ? "waiting" : "ready"}
    </button>
  );
}

test("every child of the root reaches navigation, session and toasts", async () => {
  render(
    <AppProviders>
      <Child name="Frame" />
      <Child name="Banner" />
    </AppProviders>,
  );
  await userEvent.click(await screen.findByRole("button", { name: "Banner ready" }));
  expect(screen.getByRole("button", { name: "Frame ready" })).toBeTruthy();
  expect(screen.getByText("Banner on login")).toBeTruthy();
});
