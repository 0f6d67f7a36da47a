// Runs an async function in the page with the given arguments and resolves with its result; what
// it throws is thrown here.
export async function inPage(browser, script, ...args) {
  const result = await browser.executeAsync(
    `const done = arguments[arguments.length - 1];
     (${script})(...Array.from(arguments).slice(0, -1)).then(done, (error) => done({ error: String(error) }));`,
    ...args,
  );
  if (result?.error) throw new Error(result.error);
  return result;
}
