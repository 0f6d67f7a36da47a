import { cva, type VariantProps } from "class-variance-authority";
import type { HTMLAttributes } from "react";
import { joinClasses } from "@/lib/join-classes";

export const badgeVariants = cva(
  "inline-flex items-center gap-1 rounded-md border px-2 py-0.5 text-xs font-medium transition-colors focus:outline-none focus:ring-2 focus:ring-ring focus:ring-offset-2",
  {
    variants: {
      variant: {
        default: "border-transparent bg-primary text-primary-foreground shadow",
        secondary: "border-transparent bg-secondary text-secondary-foreground",
        destructive: "border-transparent bg-destructive text-destructive-foreground shadow",
        outline: "text-foreground",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

export type BadgeProps = HTMLAttributes<HTMLDivElement> & VariantProps<typeof badgeVariants>;

/** A small label; it may hold icons and several pieces of text. */
export function Badge({ className, variant, ...props }: BadgeProps) {
  return <div className={joinClasses(badgeVariants({ variant }), className)} {...props} />;
}
