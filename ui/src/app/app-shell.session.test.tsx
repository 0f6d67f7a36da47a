import { render, screen } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { expect, test, vi } from "vitest";
import { AppProviders } from "@/app/app-providers";
import { AppShell } from "@/app/app-shell";
import * as services from "@/app/services";
import { sessionHost } from "@/features/auth/fake-session-host";
import { tokenWith } from "@/features/auth/fake-token";

const server = vi.hoisted(() => ({ answers: [] as unknown[] }));
vi.mock(
  "@/boot/host-bridge",
  async () => (await import("@/features/auth/fake-session-host")).hostBridgeModule,
);
vi.mock("@/app/services", async () => ({
  ...(await import("@/features/auth/fake-session")).sessionWith(server.answers),
  invoiceImportsApi: { listBatches: async () => [] },
}));

const sentPaths = () =>
  (services as unknown as { sent: () => { url: string }[] }).sent().map((r) => r.url);
const signInAnswer = () =>
  new Response(
    JSON.stringify({
      accessToken: tokenWith({ sub: "u1" }),
      refreshToken: "r1",
      expiresAt: "x",
      user: { id: "u1", email: "zoe@example.test", firstName: "Zoë", lastName: "Marlowe" },
    }),
  );

// One page life: the session objects are made once per module, as at script start.
test("start-up, sign-in and sign-out, also when the token store cannot be cleared", async () => {
  // No style sheet here can set pointer-events, and the check's computed styles (of the target and
  // every ancestor, at each pointer action) cost jsdom more than the rest of the test.
  const person = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
  render(
    <AppProviders>
      <AppShell />
    </AppProviders>,
  );
  expect(screen.getByText("Starting invoice import")).toBeTruthy();

  async function signIn() {
    server.answers.push(signInAnswer());
    await person.type(await screen.findByLabelText("Email"), "zoe@example.test");
    await person.type(screen.getByLabelText("Password"), "pw");
    await person.click(screen.getByRole("button", { name: "Sign in" }));
    await screen.findByText("zoe@example.test");
    expect(screen.getByRole("heading", { name: "Invoice batches" })).toBeTruthy();
  }

  await signIn();
  expect(sessionHost.stored?.refreshToken).toBe("r1");
  server.answers.push(new Response(null, { status: 204 }));
  await person.click(screen.getByRole("button", { name: "Sign out" }));
  await screen.findByRole("button", { name: "Sign in" });
  expect(sentPaths()).toEqual(["/api/auth/login", "/api/auth/revoke"]);
  expect(sessionHost.stored).toBeNull();

  await signIn();
  sessionHost.failing.add("session_tokens_clear");
  sessionHost.invoke.mockClear();
  await person.click(screen.getByRole("button", { name: "Sign out" }));
  await screen.findByRole("button", { name: "Sign in" });
  expect(sessionHost.invoke.mock.calls.map(([cmd]) => cmd)).toEqual([
    "session_tokens_clear",
    "session_tokens_clear",
  ]);
  expect(sentPaths()).toEqual(["/api/auth/login", "/api/auth/revoke", "/api/auth/login"]);
});
