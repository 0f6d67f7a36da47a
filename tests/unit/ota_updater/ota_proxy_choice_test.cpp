/*
 * Tests read_proxy_choice, which turns proxy environment variables into an http proxy, an https
 * proxy and a bypass list, and proxy_for, which picks the proxy for a scheme and host, or none
 * when the host is bypassed. Variables are read through an EnvironmentReader built from a map, so
 * the real environment is never touched. Choice mirrors ProxyChoice's three fields with default
 * equality and a printer, so gtest can compare and show the results.
 */
#include "ota_updater/ota_proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace bw::ota_updater {
namespace {

// The reader answers from its own moved-in copy of the map, so it stays usable after the caller's
// argument is gone; any name not in the map reads as unset.
EnvironmentReader environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

struct Choice {
    std::optional<std::string> http;
    std::optional<std::string> https;
    std::string bypass;
    bool operator==(const Choice&) const = default;
};

// Copies the three fields of the choice into a Choice so that whole results compare with one
// EXPECT_EQ.
Choice choice_of(std::map<std::string, std::string> variables) {
    const ProxyChoice choice = read_proxy_choice(environment_of(std::move(variables)));
    return {choice.http_proxy, choice.https_proxy, choice.bypass};
}

// gtest finds this printer by argument-dependent lookup in this namespace; an unset proxy prints
// as "-".
void PrintTo(const Choice& choice, std::ostream* out) {
    *out << "http=" << choice.http.value_or("-") << " https=" << choice.https.value_or("-")
         << " bypass=" << choice.bypass;
}

TEST(OtaProxyChoice, ReadsEachValueUpperCaseFirst) {
    const struct {
        const char* what;
        std::map<std::string, std::string> variables;
        Choice choice;
    } cases[] = {
        {"nothing set", {}, {}},
        {"each its own",
         {{"HTTP_PROXY", "http://h:1"}, {"HTTPS_PROXY", "http://s:2"}, {"NO_PROXY", "a.example"}},
         {"http://h:1/", "http://s:2/", "a.example"}},
        {"lower case alone", {{"http_proxy", "http://h:1"}, {"no_proxy", "b"}}, {"http://h:1/", std::nullopt, "b"}},
        {"upper case wins",
         {{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:1"}, {"NO_PROXY", "U"}, {"no_proxy", "L"}},
         {"http://upper:1/", std::nullopt, "U"}},
        {"all-schemes proxy for both", {{"ALL_PROXY", "http://all:3"}}, {"http://all:3/", "http://all:3/", ""}},
        {"lower-case all", {{"all_proxy", "http://all:3"}}, {"http://all:3/", "http://all:3/", ""}},
        {"own proxy before all",
         {{"ALL_PROXY", "http://all:3"}, {"HTTPS_PROXY", "https://s:4"}},
         {"http://all:3/", "https://s:4/", ""}},
        {"no scheme means http", {{"HTTP_PROXY", "proxy.example:8080"}}, {"http://proxy.example:8080/", {}, ""}},
        {"no port means the scheme's port",
         {{"HTTP_PROXY", "http://proxy.corp"}, {"HTTPS_PROXY", "https://proxy.corp/"}},
         {"http://proxy.corp:80/", "https://proxy.corp:443/", ""}},
        {"neither scheme nor port", {{"ALL_PROXY", "localhost"}}, {"http://localhost:80/", "http://localhost:80/", ""}},
        {"credentials kept for the proxy", {{"HTTP_PROXY", "http://u:p@h:1"}}, {"http://u:p@h:1/", {}, ""}},
        {"unusable falls back to all",
         {{"ALL_PROXY", "http://all:3"}, {"HTTP_PROXY", "socks5://s:1"}, {"HTTPS_PROXY", ""}},
         {"http://all:3/", "http://all:3/", ""}},
        {"no host", {{"HTTP_PROXY", "http://"}}, {}},
        {"upper case not UTF-8 counts as unset",
         {{"HTTP_PROXY", "http://\xFF:1"}, {"http_proxy", "http://lower:1"}},
         {"http://lower:1/", {}, ""}},
        {"REQUEST_METHOD turns everything off",
         {{"REQUEST_METHOD", ""}, {"HTTP_PROXY", "http://h:1"}, {"ALL_PROXY", "http://a:1"}, {"NO_PROXY", "x"}},
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(choice_of(test.variables), test.choice);
    }
}

TEST(OtaProxyChoice, ChoosesByScheme) {
    // Fields in order: http proxy, https proxy, bypass list.
    const ProxyChoice choice{"http://h:1/", "http://s:2/", "direct.example"};
    EXPECT_EQ(proxy_for(choice, "http", "a.example"), "http://h:1/");
    EXPECT_EQ(proxy_for(choice, "https", "a.example"), "http://s:2/");
    // A bypassed host gets no proxy even though one is set for its scheme.
    EXPECT_EQ(proxy_for(choice, "https", "www.direct.example"), std::nullopt);
    // With no https proxy set, an https request goes direct rather than through the http proxy.
    EXPECT_EQ(proxy_for(ProxyChoice{"http://h:1/", std::nullopt, ""}, "https", "a.example"), std::nullopt);
}

TEST(OtaProxyChoice, MatchesTheBypassList) {
    // Entries are split on commas with surrounding blanks ignored, and empty entries match
    // nothing. A name matches itself or any subdomain, ignoring letter case, with a leading dot
    // optional, but not a longer name that only ends the same way. A lone "*" matches everything,
    // but "*.name" is not a wildcard. IP entries match by exact address or CIDR range, and IPv6
    // hosts come bracketed. An IPv6 range does not match an IPv4 host, and a range does not match
    // a name that merely starts like an address.
    const struct {
        const char* bypass;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"", "example.com", false},
        {"*", "example.com", true},
        {" * ", "example.com", true},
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
        {"[::1]", "[::1]", true},
        {"fe80::/10", "[fe80::1]", true},
        {"fe80::/10", "[fec0::1]", false},
        {"::/0", "127.0.0.1", false},
        {"10.0.0.0/8", "10.example", false},
        {"localhost", "localhost", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.bypass) + " / " + test.host);
        const ProxyChoice choice{"http://h:1/", std::nullopt, test.bypass};
        // Every case sets the http proxy, so a bypassed host shows as nullopt and any other host
        // as that proxy.
        EXPECT_EQ(proxy_for(choice, "http", test.host), test.bypassed ? std::nullopt : choice.http_proxy);
    }
}

}  // namespace
}  // namespace bw::ota_updater
