import { act } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

const page = vi.hoisted(() => ({ events: [] as string[], frameFails: false }));

vi.mock("react-dom/client", async (importOriginal) => {
  const real = await importOriginal<typeof import("react-dom/client")>();
  return {
    ...real,
    createRoot: (...args: Parameters<typeof real.createRoot>) => {
      const root = real.createRoot(...args);
      const render = root.render.bind(root);
      root.render = (children) => {
        page.events.push("render called");
        render(children);
      };
      return root;
    },
  };
});
vi.mock("@/boot/staged-bundle", () => ({
  markOtaBooted: vi.fn(async () => {
    const drawn = document.getElementById("root")?.hasChildNodes();
    page.events.push(drawn ? "booted mark after drawing" : "booted mark before drawing");
  }),
}));
vi.mock("@/app/app-providers", () => ({
  AppProviders: ({ children }: { children: ReactNode }) => <section>{children}</section>,
}));
vi.mock("@/app/app-shell", () => ({
  AppShell: () => {
    if (page.frameFails) throw new Error("the frame failed to render");
    return <p>frame</p>;
  },
}));
vi.mock("@/features/updates/update-banner", () => ({ UpdateBanner: () => <p>banner</p> }));
// Nothing here reads the styles, and building the sheet runs Tailwind over every source file.
vi.mock("@/styles/index.css", () => ({}));

let root: HTMLElement;

beforeEach(() => {
  vi.resetModules();
  page.events = [];
  page.frameFails = false;
  root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
});

afterEach(() => {
  root.remove();
});

/** One evaluation of the application script, with what it draws. */
async function runScript() {
  await act(async () => {
    await import("@/main");
  });
}

test("mounts the frame and the update banner side by side inside the providers, then marks the boot", async () => {
  await runScript();
  expect(root.innerHTML).toBe("<section><p>frame</p><p>banner</p></section>");
  expect(page.events).toEqual(["render called", "booted mark before drawing"]);
});

test("marks the boot once also when rendering fails, which leaves the root empty", async () => {
  page.frameFails = true;
  vi.spyOn(console, "error").mockImplementation(() => {});
  // The test's act() hands on what React reports as uncaught.
  await expect(runScript()).rejects.toThrow("the frame failed to render");
  expect(root.innerHTML).toBe("");
  expect(page.events).toEqual(["render called", "booted mark before drawing"]);
});
