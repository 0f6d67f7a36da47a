import { cva, type VariantProps } from "class-variance-authority";
import { forwardRef, useState, type ButtonHTMLAttributes, type MouseEvent } from "react";
import { focusRing } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

export const buttonVariants = cva(
  `inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium transition-colors ${focusRing} disabled:pointer-events-none disabled:opacity-50 aria-disabled:pointer-events-none aria-disabled:opacity-50 [&_svg]:pointer-events-none [&_svg]:size-4 [&_svg]:shrink-0`,
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground shadow hover:bg-primary/90",
        destructive: "bg-destructive text-destructive-foreground shadow-sm hover:bg-destructive/90",
        outline:
          "border border-input bg-background shadow-sm hover:bg-accent hover:text-accent-foreground",
        secondary: "bg-secondary text-secondary-foreground shadow-sm hover:bg-secondary/80",
        ghost: "hover:bg-accent hover:text-accent-foreground",
        link: "text-primary underline-offset-4 hover:underline",
      },
      size: {
        default: "h-9 px-4 py-2",
        sm: "h-8 px-3 text-xs",
        lg: "h-10 px-8",
        icon: "h-9 w-9",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> &
  VariantProps<typeof buttonVariants>;

/** A press of a button that is disabled but keeps the focus: nothing runs, no form is sent. */
function ignorePress(event: MouseEvent<HTMLButtonElement>) {
  event.preventDefault();
}

/**
 * A native button; it sets no `type`, so callers give "button" or "submit" where it matters.
 *
 * A button disabled while it has the focus (its own action running, say) keeps the focus: the
 * engine would drop it to the body, and Tab would start again from the window's top. Until the
 * focus leaves, it is disabled for assistive technology (`aria-disabled`) and ignores presses,
 * with the disabled look; then it is disabled as any other.
 */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(
  ({ className, variant, size, disabled, onClick, onFocus, onBlur, ...props }, ref) => {
    const [focused, setFocused] = useState(false);
    const keepsFocus = Boolean(disabled) && focused;
    return (
      <button
        ref={ref}
        className={joinClasses(buttonVariants({ variant, size }), className)}
        disabled={disabled && !keepsFocus}
        aria-disabled={keepsFocus || undefined}
        onClick={keepsFocus ? ignorePress : onClick}
        onFocus={(event) => {
          setFocused(true);
          onFocus?.(event);
        }}
        onBlur={(event) => {
          // The window losing the focus (a file chooser opening) leaves it on the button.
          setFocused(document.activeElement === event.currentTarget);
          onBlur?.(event);
        }}
        {...props}
      />
    );
  },
);
Button.displayName = "Button";
