/**
 * The message of an error object, else the fallback: the host's failures are plain texts that
 * are never shown. A storage failure is a DOMException, which is not always an Error.
 */
export function failureMessage(failure: unknown, fallback: string): string {
  return failure instanceof Error || failure instanceof DOMException ? failure.message : fallback;
}
