/*
 * Tests with_http_proxy_port, which adds :80 to an http proxy value that names a host but no port,
 * and give_http_proxies_their_port, which applies it to the proxy variables in the process
 * environment. A value that already has a port, uses another scheme or names no host gives nullopt
 * and is left as it is.
 */
#include "platform/proxy_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace bw::platform {
namespace {

TEST(HttpProxyPort, IsAddedToAnHttpProxyNamedWithoutOne) {
    // The port goes right after the host, before any path, query or fragment; colons in the user
    // info and a bracketed IPv6 host are not taken for a port, and a value with no scheme counts
    // as http.
    const struct {
        const char* value;
        std::optional<std::string> ported;
    } cases[] = {
        {"http://proxy.corp", "http://proxy.corp:80"},
        {"HTTP://proxy.corp/", "HTTP://proxy.corp:80/"},
        {"proxy.corp", "proxy.corp:80"},
        {"http://user:p:w@proxy.corp", "http://user:p:w@proxy.corp:80"},
        {"http://[::1]", "http://[::1]:80"},
        {"http://proxy.corp?x#y", "http://proxy.corp:80?x#y"},
        {"http://proxy.corp:3128", std::nullopt},
        {"proxy.corp:3128/", std::nullopt},
        {"http://user@[::1]:8080", std::nullopt},
        // libcurl's own defaults are right for these: 443 and 1080.
        {"https://proxy.corp", std::nullopt},
        {"socks5://proxy.corp", std::nullopt},
        {"", std::nullopt},
        {"http://", std::nullopt},
        {"http://user@", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(with_http_proxy_port(test.value), test.ported);
    }
}

TEST(HttpProxyPort, IsGivenToEachProxyVariableAndNoOther) {
    const char* names[] = {"http_proxy", "HTTPS_PROXY", "all_proxy", "no_proxy"};
    // no_proxy gets a host-like value to show it is not treated as a proxy, and https_proxy gets
    // an https URL that must stay unchanged, while HTTPS_PROXY, with no scheme, counts as http.
    for (const char* name : names) ::setenv(name, "proxy.corp", 1);
    ::setenv("https_proxy", "https://secure.corp", 1);
    give_http_proxies_their_port();
    EXPECT_STREQ(std::getenv("http_proxy"), "proxy.corp:80");
    EXPECT_STREQ(std::getenv("HTTPS_PROXY"), "proxy.corp:80");
    EXPECT_STREQ(std::getenv("all_proxy"), "proxy.corp:80");
    EXPECT_STREQ(std::getenv("https_proxy"), "https://secure.corp");
    EXPECT_STREQ(std::getenv("no_proxy"), "proxy.corp");
    // The variables are removed again, so later tests in the process see no proxy.
    for (const char* name : names) ::unsetenv(name);
    ::unsetenv("https_proxy");
}

}  // namespace
}  // namespace bw::platform
