import { render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { App } from "@/app/App";
import * as services from "@/app/services";
import { sessionHost } from "@/features/auth/fake-session-host";
import { tokenWith } from "@/features/auth/fake-token";
import { NavigationProvider } from "@/lib/navigation";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);
vi.mock("@/app/services", async () =>
  (await import("@/features/auth/fake-session")).sessionWith([]),
);

test("a stored session that has not expired resumes signed in without a request", async () => {
  const exp = Math.floor(Date.now() / 1000) + 600;
  const accessToken = tokenWith({ sub: "u1", email: "zoe@example.test", given_name: "Zoë", exp });
  sessionHost.stored = { accessToken, refreshToken: "r1", expiresAt: "x" };
  render(
    <NavigationProvider>
      <App />
    </NavigationProvider>,
  );
  await screen.findByText("Signed in as Zoë");
  expect((services as unknown as { sent: () => unknown[] }).sent()).toEqual([]);
});
