#include "core/redact_credentials.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace bw {
namespace {

TEST(RedactCredentials, LeavesOutUserAndPasswordOfEveryAddressInAText) {
    const std::pair<std::string, std::string> cases[] = {
        {"Unsupported proxy syntax in 'http://user:secret@host:99999'", "Unsupported proxy syntax in 'http://host:99999'"},
        {"Unsupported proxy syntax in 'http://user:se@cr@et@host:1'", "Unsupported proxy syntax in 'http://host:1'"},
        // Characters that would end an authority, raw in the password.
        {"in 'http://user:se/cr#e?t@host'", "in 'http://host'"},
        {"in 'http://user:se cret@host' and on", "in 'http://host' and on"},
        {"in 'http://user:se'cr'et@host'", "in 'http://host'"},
        {"in \"socks5://u:p@127.0.0.1:1080\"", "in \"socks5://127.0.0.1:1080\""},
        {"no scheme user:secret@proxy.invalid:8080 here", "no scheme proxy.invalid:8080 here"},
        {"(user:secret@proxy.invalid)", "(proxy.invalid)"},
        {"error sending request for url (http://clerk:pw@127.0.0.1:5100/x): refused",
         "error sending request for url (http://127.0.0.1:5100/x): refused"},
        {"two http://a:b@one/ and https://c@two/", "two http://one/ and https://two/"},
        {"Failed to connect to 127.0.0.1 port 1: Connection refused", "Failed to connect to 127.0.0.1 port 1: Connection refused"},
        {"", ""},
        {"'", "'"},
        // Each quote pairs with its own closing quote, not with the last quote of the text.
        {"Could not resolve proxy: 'http://u:p@proxy' for host 'mail@example.com'",
         "Could not resolve proxy: 'http://proxy' for host 'example.com'"},
        {"Unsupported proxy 'https://u:p@proxy:1', libcurl is built without the HTTPS-proxy support.",
         "Unsupported proxy 'https://proxy:1', libcurl is built without the HTTPS-proxy support."},
        {"in \"http://a:b@one\" and 'http://c:d@two'", "in \"http://one\" and 'http://two'"},
        {"it's 'http://u:p@h' and that's all", "it's 'http://h' and that's all"},
        {"url=('http://u:p@h')", "url=('http://h')"},
        // A quote followed by a space inside the password, and a quote that opens nothing.
        {"in 'http://u:se' cret@proxy:1' here", "in 'http://proxy:1' here"},
        {"in 'http://u:se 'cret@proxy:1' and 'x'", "in 'http://proxy:1' and 'x'"},
        {"in 'http://u:p@proxy'x", "in 'http://proxy'x"},
        // Without a scheme, as libcurl takes a proxy; "://" inside a password is no scheme.
        {"Unsupported proxy syntax in 'user:se cret@proxy:8080'", "Unsupported proxy syntax in 'proxy:8080'"},
        {"in 'user:a://b@proxy:8080'", "in 'proxy:8080'"},
        {"in user:a://b@proxy:8080", "in proxy:8080"},
    };
    for (const auto& [text, redacted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(redact_credentials(text), redacted);
    }
}

}  // namespace
}  // namespace bw
