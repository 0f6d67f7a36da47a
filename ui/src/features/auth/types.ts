/** The signed-in user. */
export interface User {
  id: string;
  email: string;
  firstName: string;
  lastName: string;
  role: string;
  locationId: string;
  locationName: string | null;
  accountId: string | null;
  accountName: string | null;
}

/** The answer of sign-in (with `user`) and of refresh. */
export interface TokenResponse {
  accessToken: string;
  refreshToken: string;
  /** Kept with the tokens as the server sent it; never read. */
  expiresAt: unknown;
  user?: User;
}

export interface LoginCredentials {
  email: string;
  password: string;
}
