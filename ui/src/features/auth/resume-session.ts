import { decodeTokenClaims, isTokenExpired, userFromClaims } from "@/features/auth/claims";
import type { SessionRefresher } from "@/features/auth/session-refresher";
import type { TokenStorage } from "@/features/auth/token-storage";
import type { User } from "@/features/auth/types";

/**
 * The start-up check of the stored session: the user its access token names, renewed first when
 * it has expired, or null (with the tokens cleared when they cannot be used). A token that has not
 * expired is not checked with the server; the first request does that.
 */
export async function resumeSession(
  tokenStorage: TokenStorage,
  sessionRefresher: SessionRefresher,
): Promise<User | null> {
  await tokenStorage.loadTokens();
  const accessToken = tokenStorage.getAccessToken();
  if (!accessToken) return null;

  let claims = decodeTokenClaims(accessToken);
  if (claims && isTokenExpired(claims)) {
    const result = await sessionRefresher.refreshSession();
    if (result === "rejected") return null; // the renewal has cleared the tokens
    if (result === "refreshed") {
      const renewedToken = tokenStorage.getAccessToken();
      claims = renewedToken ? decodeTokenClaims(renewedToken) : null;
    }
    // "unavailable": carry on with the expired claims; the server's 401 takes it from there.
  }

  if (!claims) {
    await tokenStorage.clearTokens().catch(() => undefined);
    return null;
  }
  return userFromClaims(claims);
}
