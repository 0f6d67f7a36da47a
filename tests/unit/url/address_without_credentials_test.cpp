#include "url/address_without_credentials.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace bw {
namespace {

TEST(AddressWithoutCredentials, LeavesOutUserAndPasswordWhereverTheyCouldBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://user:secret@host/x", "http://host/x"},
        {"http://user@host:8080/x?a=b#c", "http://host:8080/x?a=b#c"},
        {"http://a@b@127.0.0.1:5100/t@xt", "http://127.0.0.1:5100/t@xt"},
        {"socks5://u:p@proxy:1080", "socks5://proxy:1080"},
        {"FTP://user:secret@Example.COM/a/../b", "FTP://Example.COM/a/../b"},
        // The slashes and backslashes a parser reads after a web scheme.
        {"https:/user:secret@127.0.0.1:1/x", "https:/127.0.0.1:1/x"},
        {"https:user:secret@127.0.0.1:1/x", "https:127.0.0.1:1/x"},
        {"https:\\\\user:secret@127.0.0.1:1\\x@y", "https:\\\\127.0.0.1:1\\x@y"},
        {"http://user:secret@[bad/x", "http://[bad/x"},
        // No authority to a parser, a proxy with credentials to libcurl.
        {"user:secret@proxy.invalid:8080", "proxy.invalid:8080"},
        {"user:se cret@proxy.invalid:8080", "proxy.invalid:8080"},
        {"mailto:someone@example.com", "example.com"},
        // A space, "/", "?" or "#" raw in a password.
        {"http://user:se cret@host/", "http://host/"},
        {"http://user:se/cr@host/x", "http://host/x"},
        {"http://user:/secret@host", "http://host"},
        {"http://user:se?cr#et@host", "http://host"},
        {"user:se/cr@proxy:8080", "proxy:8080"},
        // An "@" in a path or query of an address that parses stays.
        {"https://registry.example/@scope/pkg@1.0", "https://registry.example/@scope/pkg@1.0"},
        {"http://host:8080/?to=a@b", "http://host:8080/?to=a@b"},
        {"host:8080/p@x", "host:8080/p@x"},
        // Read as the parser reads it: a host "user" on port 12, not a password.
        {"http://user:12/34@host", "http://user:12/34@host"},
        {"not a url", "not a url"},
        {"", ""},
        {"@", ""},
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(address_without_credentials(address), shown);
    }
}

}  // namespace
}  // namespace bw
