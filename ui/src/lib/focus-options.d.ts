// The engine takes `focusVisible` (whether a focus moved by script shows the focus ring); the DOM
// types of this TypeScript do not name it yet.
interface FocusOptions {
  focusVisible?: boolean;
}
