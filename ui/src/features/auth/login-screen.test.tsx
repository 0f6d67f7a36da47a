import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LoginScreen } from "@/features/auth/login-screen";
import { ApiError } from "@/lib/api/errors";
import { reloadPage } from "@/lib/reload-page";

const auth = vi.hoisted(() => ({ login: vi.fn<(credentials: unknown) => Promise<void>>() }));
vi.mock("@/features/auth/auth-provider", () => ({ useAuth: () => ({ login: auth.login }) }));
vi.mock("@/lib/reload-page", () => ({ reloadPage: vi.fn() }));

const KEY = "invoice_import_api_base_url";

function renderScreen() {
  const user = userEvent.setup();
  render(<LoginScreen />);
  const fields = {
    email: screen.getByLabelText("Email"),
    password: screen.getByLabelText("Password"),
    apiUrl: screen.getByLabelText("API URL"),
  };
  async function fillAndSubmit(email: string, password: string) {
    await user.type(fields.email, email);
    await user.type(fields.password, password);
    await user.click(screen.getByRole("button", { name: "Sign in" }));
  }
  return { user, fields, fillAndSubmit };
}

beforeEach(() => {
  auth.login.mockReset();
  window.localStorage.setItem(KEY, "http://stock.test:5100");
});

afterEach(() => {
  window.localStorage.clear();
});

describe("LoginScreen", () => {
  test("shows its texts and the current API address", () => {
    const { fields } = renderScreen();
    expect(screen.getByRole("heading", { name: "Brindlewharf Invoice Import" })).toBeTruthy();
    expect(screen.getByText("Sign in to import scanned supplier invoices.")).toBeTruthy();
    expect((fields.apiUrl as HTMLInputElement).value).toBe("http://stock.test:5100");
    expect(fields.email.getAttribute("type")).toBe("email");
    expect(fields.password.getAttribute("autocomplete")).toBe("current-password");
  });

  test("signs in with the email trimmed and the password as typed, disabled meanwhile and keeping the focus", async () => {
    let finish!: () => void;
    auth.login.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const { fillAndSubmit } = renderScreen();
    await fillAndSubmit("  zoe@example.test ", " secret ");
    expect(auth.login).toHaveBeenCalledWith({ email: "zoe@example.test", password: " secret " });
    const button = screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    // Pressed, so it has the focus and keeps it.
    expect(document.activeElement).toBe(button);
    expect(button.getAttribute("aria-disabled")).toBe("true");
    finish();
    await vi.waitFor(() => expect(button.hasAttribute("aria-disabled")).toBe(false));
    expect(button.disabled).toBe(false);
  });

  test.each([
    [
      "the error's message",
      new ApiError(401, "Invalid email or password."),
      "Invalid email or password.",
    ],
    [
      "a network error's message",
      new Error("Network error — please check your connection."),
      "Network error — please check your connection.",
    ],
    ["the fallback for a thrown text", "store failed", "Sign in failed."],
  ])("a failed sign-in shows %s", async (_, failure, text) => {
    auth.login.mockRejectedValue(failure);
    const { fillAndSubmit } = renderScreen();
    await fillAndSubmit("zoe@example.test", "pw");
    expect((await screen.findByText(text)).className).toContain("text-destructive");
  });

  test("the next attempt clears the error, and an empty message shows no box", async () => {
    auth.login
      .mockRejectedValueOnce(new Error("First failure"))
      .mockRejectedValueOnce(new ApiError(401, ""));
    const { user, fillAndSubmit } = renderScreen();
    await fillAndSubmit("zoe@example.test", "pw");
    await screen.findByText("First failure");
    await user.click(screen.getByRole("button", { name: "Sign in" }));
    await vi.waitFor(() => expect(auth.login).toHaveBeenCalledTimes(2));
    expect(screen.queryByText("First failure")).toBeNull();
    expect(document.querySelector(".text-destructive")).toBeNull();
  });

  test("a changed API address is saved and the page reloaded without signing in", async () => {
    const { user, fields, fillAndSubmit } = renderScreen();
    await user.clear(fields.apiUrl);
    await user.type(fields.apiUrl, "  https://stock.example/ ");
    await fillAndSubmit("zoe@example.test", "pw");
    expect(window.localStorage.getItem(KEY)).toBe("https://stock.example");
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(auth.login).not.toHaveBeenCalled();
  });

  test.each([
    ["the current address with a trailing slash", "http://stock.test:5100/"],
    ["only spaces", "   "],
  ])("an API field holding %s counts as unchanged", async (_, typed) => {
    auth.login.mockResolvedValue();
    const { user, fields, fillAndSubmit } = renderScreen();
    await user.clear(fields.apiUrl);
    await user.type(fields.apiUrl, typed);
    await fillAndSubmit("zoe@example.test", "pw");
    expect(auth.login).toHaveBeenCalledTimes(1);
    expect(reloadPage).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(KEY)).toBe("http://stock.test:5100");
  });
});
