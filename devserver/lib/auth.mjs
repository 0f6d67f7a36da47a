// Sign-in, refresh (with rotation), revoke and the bearer check of every other request.
import { HttpError } from './http.mjs';

export function createAuth({ store, tokens, password }) {
  function issueSession(user) {
    const { token, expiresAt } = tokens.issueAccessToken(user);
    const refreshToken = tokens.issueRefreshToken();
    store.refreshTokens.set(refreshToken, user.id);
    return { accessToken: token, refreshToken, expiresAt };
  }

  function login(body) {
    if (typeof body.email !== 'string' || typeof body.password !== 'string') {
      throw new HttpError(400, 'Email and password are required.');
    }
    const user = store.users.find((u) => u.email.toLowerCase() === body.email.toLowerCase());
    if (!user || body.password !== password) throw new HttpError(401, 'Invalid email or password.');
    return { ...issueSession(user), user };
  }

  function refresh(body) {
    const userId = typeof body.refreshToken === 'string' ? store.refreshTokens.get(body.refreshToken) : undefined;
    const user = store.users.find((u) => u.id === userId);
    if (!user) throw new HttpError(401, 'The session has ended. Please sign in again.');
    store.refreshTokens.delete(body.refreshToken);
    return issueSession(user);
  }

  function revoke(body) {
    if (typeof body.refreshToken === 'string') store.refreshTokens.delete(body.refreshToken);
  }

  // 'none', 'valid', 'expired' or 'invalid', for the request log and the bearer check.
  function bearerState(authorization) {
    const match = /^Bearer (.+)$/.exec(authorization ?? '');
    if (!match) return 'none';
    const result = tokens.verifyAccessToken(match[1]);
    return result.claims ? 'valid' : result.error;
  }

  function requireBearer(authorization) {
    if (bearerState(authorization) !== 'valid') {
      throw new HttpError(401, 'Your session has expired. Please sign in again.');
    }
  }

  return { login, refresh, revoke, bearerState, requireBearer };
}
