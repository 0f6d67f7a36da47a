// Access tokens made by the tests. The page reads a token's claims without checking its
// signature, so an unsigned one decides what the page's start-up check does with it.
export function unsignedAccessToken(claims) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  return `${part({ alg: 'HS256', typ: 'JWT' })}.${part(claims)}.signature`;
}
