import { render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { AppProviders } from "@/app/app-providers";
import { AppShell } from "@/app/app-shell";
import * as services from "@/app/services";
import { sessionHost } from "@/features/auth/fake-session-host";
import { tokenWith } from "@/features/auth/fake-token";

vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);
vi.mock("@/app/services", async () => ({
  ...(await import("@/features/auth/fake-session")).sessionWith([]),
  invoiceImportsApi: { listBatches: async () => [] },
}));

test("a stored session that has not expired resumes signed in without a request", async () => {
  const exp = Math.floor(Date.now() / 1000) + 600;
  const accessToken = tokenWith({ sub: "u1", email: "zoe@example.test", given_name: "Zoë", exp });
  sessionHost.stored = { accessToken, refreshToken: "r1", expiresAt: "x" };
  render(
    <AppProviders>
      <AppShell />
    </AppProviders>,
  );
  await screen.findByText("zoe@example.test");
  expect(screen.getByRole("heading", { name: "Invoice batches" })).toBeTruthy();
  expect((services as unknown as { sent: () => unknown[] }).sent()).toEqual([]);
});
