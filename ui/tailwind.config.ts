import type { Config } from "tailwindcss";

// Each theme token is a colour of the same name; the theme changes only through the tokens, so
// no utility has a dark-mode variant.
const tokens = [
  "background",
  "foreground",
  "card",
  "card-foreground",
  "primary",
  "primary-foreground",
  "secondary",
  "secondary-foreground",
  "muted",
  "muted-foreground",
  "accent",
  "accent-foreground",
  "destructive",
  "destructive-foreground",
  "border",
  "input",
  "ring",
] as const;

export default {
  content: ["./src/**/*.{ts,tsx}"],
  theme: {
    extend: {
      colors: Object.fromEntries(tokens.map((token) => [token, `hsl(var(--${token}))`])),
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: "calc(var(--radius) - 4px)",
      },
    },
  },
  plugins: [],
  // The utilities' default variables go only on the elements that use them, not on every element:
  // a long list of rows otherwise spends much of its style time on them.
  experimental: { optimizeUniversalDefaults: true },
} satisfies Config;
