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
    };
    for (const auto& [text, redacted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(redact_credentials(text), redacted);
    }
}

}  // namespace
}  // namespace bw
