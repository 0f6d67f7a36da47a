// Proxy settings for the programs under measure: everything not bound for loopback goes to a
// closed loopback port, so that nothing the host or its page starts by itself (an update check,
// say) leaves the machine. Both libcurl and WebKit's network process honour them.
const closedLoopbackPort = 'http://127.0.0.1:9';

export const loopbackOnlyEnv = {
  http_proxy: closedLoopbackPort,
  https_proxy: closedLoopbackPort,
  no_proxy: '127.0.0.1,localhost',
};
