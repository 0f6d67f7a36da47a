// HS256 tokens shaped like the real server's, signed with a key made per process.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

const encodeSegment = (value) => Buffer.from(JSON.stringify(value), 'utf8').toString('base64url');

export function createTokenIssuer({ accessTokenLifetimeSeconds, now = () => Date.now() }) {
  const key = randomBytes(32);
  const sign = (text) => createHmac('sha256', key).update(text).digest('base64url');

  function issueAccessToken(user) {
    const issuedAt = Math.floor(now() / 1000);
    const exp = issuedAt + accessTokenLifetimeSeconds;
    const claims = {
      sub: user.id,
      email: user.email,
      given_name: user.firstName,
      family_name: user.lastName,
      role: user.role,
      location_id: user.locationId,
      account_id: user.accountId ?? '',
      iat: issuedAt,
      exp,
    };
    const unsigned = `${encodeSegment({ alg: 'HS256', typ: 'JWT' })}.${encodeSegment(claims)}`;
    return { token: `${unsigned}.${sign(unsigned)}`, expiresAt: new Date(exp * 1000).toISOString() };
  }

  // Returns the claims of a well-signed, unexpired token, else the reason it is refused.
  function verifyAccessToken(token) {
    const parts = token.split('.');
    if (parts.length !== 3) return { error: 'invalid' };
    const expected = Buffer.from(sign(`${parts[0]}.${parts[1]}`));
    const given = Buffer.from(parts[2]);
    if (expected.length !== given.length || !timingSafeEqual(expected, given)) return { error: 'invalid' };
    let claims;
    try {
      claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
      return { error: 'invalid' };
    }
    if (typeof claims.exp !== 'number' || claims.exp * 1000 <= now()) return { error: 'expired' };
    return { claims };
  }

  const issueRefreshToken = () => randomBytes(32).toString('base64url');

  return { issueAccessToken, verifyAccessToken, issueRefreshToken };
}
