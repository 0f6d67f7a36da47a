import { forwardRef, type InputHTMLAttributes } from "react";
import { focusRing } from "@/lib/focus-ring";
import { joinClasses } from "@/lib/join-classes";

// The classes fix the field's size, whatever its text; containing its size and layout tells the
// engine so. Without it each key typed into a field in a flex or grid row of a screen has the
// engine lay the whole screen out again, and typing falls behind the keyboard.
const keepsOwnLayout = "[contain:size_layout]";

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(
  ({ className, type, ...props }, ref) => (
    <input
      ref={ref}
      type={type}
      className={joinClasses(
        `flex h-9 w-full rounded-md border border-input bg-transparent px-3 py-1 text-sm shadow-sm transition-colors file:border-0 file:bg-transparent file:text-sm file:font-medium file:text-foreground placeholder:text-muted-foreground ${focusRing} disabled:cursor-not-allowed disabled:opacity-50`,
        keepsOwnLayout,
        className,
      )}
      {...props}
    />
  ),
);
Input.displayName = "Input";
