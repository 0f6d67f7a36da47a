import type { User } from "@/features/auth/types";

/** The access token's claims that the page reads; all optional. */
export interface TokenClaims {
  sub?: unknown;
  email?: unknown;
  given_name?: unknown;
  family_name?: unknown;
  role?: unknown;
  location_id?: unknown;
  account_id?: unknown;
  exp?: unknown;
}

function decodeBase64Url(text: string): Uint8Array {
  const base64 = text.replace(/-/g, "+").replace(/_/g, "/");
  const binary = atob(base64.padEnd(base64.length + ((4 - (base64.length % 4)) % 4), "="));
  return Uint8Array.from(binary, (char) => char.charCodeAt(0));
}

/** The claims of a JWT's payload, or null when it has none that can be read. The signature is not checked. */
export function decodeTokenClaims(token: string): TokenClaims | null {
  const payload = token.split(".")[1];
  if (payload === undefined) return null;
  try {
    const claims: unknown = JSON.parse(
      new TextDecoder("utf-8", { fatal: true }).decode(decodeBase64Url(payload)),
    );
    return typeof claims === "object" && claims !== null ? (claims as TokenClaims) : null;
  } catch {
    return null;
  }
}

/** Expired once `exp` (seconds) lies before the machine's clock; without a numeric `exp`, never. */
export function isTokenExpired(claims: TokenClaims, nowMs: number = Date.now()): boolean {
  return typeof claims.exp === "number" && claims.exp * 1000 < nowMs;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function userFromClaims(claims: TokenClaims): User {
  return {
    id: text(claims.sub),
    email: text(claims.email),
    firstName: text(claims.given_name),
    lastName: text(claims.family_name),
    role: text(claims.role),
    locationId: text(claims.location_id),
    locationName: null,
    accountId: text(claims.account_id) || null,
    accountName: null,
  };
}
