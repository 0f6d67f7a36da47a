// Where the keyboard's focus is, and walks of the keyboard that check it never falls to the body.
import assert from 'node:assert/strict';
import { waitFor } from './host.mjs';

// The focused element as a user would name it, and whether it is the body (focus nowhere).
export function focusState(browser) {
  return browser.execute(() => {
    const active = document.activeElement;
    const onBody = !active || active === document.body;
    const name = onBody
      ? 'the page body'
      : active.getAttribute('role') === 'dialog'
        ? 'the dialog'
        : active.getAttribute('aria-label') ??
          active.getAttribute('title') ??
          active.getAttribute('placeholder') ??
          active.textContent.trim().slice(0, 40);
    // Whether it shows the theme's ring (an outline or a box shadow in the ring colour), once the
    // ring's transition has run.
    const probe = document.body.appendChild(document.createElement('span'));
    probe.style.color = 'hsl(var(--ring))';
    const ringColour = getComputedStyle(probe).color;
    probe.remove();
    const style = active && getComputedStyle(active);
    // Reading the style starts the ring's transition; finishing it shows where it ends.
    void style?.boxShadow;
    for (const animation of active?.getAnimations() ?? []) animation.finish();
    const ringShown = Boolean(
      style &&
        ((style.outlineStyle === 'solid' && parseFloat(style.outlineWidth) > 0 && style.outlineColor === ringColour) ||
          style.boxShadow.includes(ringColour)),
    );
    return {
      onBody,
      name,
      ringShown,
      tag: active?.tagName.toLowerCase() ?? null,
      busy: active?.getAttribute('aria-disabled') === 'true',
      inDialog: Boolean(active?.closest('[role="dialog"]')),
      dialogOpen: document.querySelector('[role="dialog"]') !== null,
    };
  });
}

// The focus after `what`, which must not have left it on the body.
export async function focusAfter(browser, what) {
  const focus = await focusState(browser);
  assert.ok(!focus.onBody, `${what} left the focus on the page body`);
  return focus;
}

// Presses the keys and checks that the focus is somewhere afterwards.
export async function press(browser, keys, what = keys.toString()) {
  await browser.keys(keys);
  return focusAfter(browser, what);
}

// Presses Tab (Shift+Tab when `backwards`) until `reached(focus)` holds, checking at every stop
// that the focus is somewhere and shows the theme's ring.
export async function tabUntil(browser, reached, what, { backwards = false } = {}) {
  const keys = backwards ? ['Shift', 'Tab'] : ['Tab'];
  for (let presses = 0; presses < 60; presses += 1) {
    const focus = await focusState(browser);
    if (presses > 0) assert.ok(focus.ringShown, `${focus.name} has the focus without the theme's ring`);
    if (reached(focus)) return focus;
    await press(browser, keys, `${keys.join('+')} on the way to ${what}`);
  }
  assert.fail(`${keys.join('+')} never reached ${what}`);
}

// Presses Tab (or Shift+Tab) until the control of that name has the focus.
export function tabTo(browser, name, options) {
  return tabUntil(browser, (focus) => focus.name === name, `"${name}"`, options);
}

// Waits until the screen's heading of that name has the focus, as a screen change leaves it; the
// focus may wait on the screen's area meanwhile, never on the body.
export async function headingFocused(browser, name) {
  let sawBody = false;
  await waitFor(async () => {
    const focus = await focusState(browser);
    sawBody ||= focus.onBody;
    return focus.tag === 'h1' && focus.name === name;
  }, `the focus on the heading "${name}"`);
  assert.ok(!sawBody, `the change to the screen "${name}" left the focus on the page body`);
}
