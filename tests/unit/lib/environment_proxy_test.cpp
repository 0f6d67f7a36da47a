#include "lib/environment_proxy.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

TEST(EnvironmentProxy, MatchesTheBypassList) {
    const struct {
        const char* bypass;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"", "example.com", false},
        {"*", "example.com", true},
        {"other.org, *", "example.com", true},
        {"*.example.com", "a.example.com", false},
        {"example.com", "example.com", true},
        {"example.com", "WWW.Example.COM", true},
        {".example.com", "a.b.example.com", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"www.example.com", "example.com", false},
        {" other.org ,\texample.com ", "example.com", true},
        {",,", "example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8", "10.20.30.40", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"192.168.1.0/24", "192.168.1.255", true},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"::1", "[::1]", true},
        {"fe80::/10", "[fe80::1]", true},
        {"fe80::/10", "[fec0::1]", false},
        {"::/0", "127.0.0.1", false},
        {"10.0.0.0/8", "10.example", false},
        {"localhost", "localhost", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.bypass) + " / " + test.host);
        EXPECT_EQ(bypasses_proxy(test.bypass, test.host), test.bypassed);
    }
}

}  // namespace
}  // namespace bw
