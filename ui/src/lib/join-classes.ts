import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class inputs with clsx; of two utilities of the same kind the later one wins. */
export function joinClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
