#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bw {
namespace {

using Json = nlohmann::json;

Json read_fixture(const char* name) {
    std::ifstream in(std::string(BW_WPT_URL_FIXTURES) + "/" + name);
    return Json::parse(in);
}

// The parts as a browser's URL object shows them.
std::map<std::string, std::string> parts_of(const Url& url) {
    const auto port = url.port() ? std::to_string(*url.port()) : std::string();
    const auto hostname = url.host().value_or("");
    const auto marked = [](char mark, const std::optional<std::string>& text) {
        return text && !text->empty() ? mark + *text : std::string();
    };
    return {
        {"href", url.href()},
        {"protocol", url.scheme() + ":"},
        {"username", url.username()},
        {"password", url.password()},
        {"host", port.empty() ? hostname : hostname + ":" + port},
        {"hostname", hostname},
        {"port", port},
        {"pathname", url.pathname()},
        {"search", marked('?', url.query())},
        {"hash", marked('#', url.fragment())},
    };
}

// What went wrong with one case, or "" when it passed.
std::string check_case(const Json& test) {
    const auto input = test["input"].get<std::string>();
    std::optional<Url> base;
    if (test.contains("base") && test["base"].is_string()) {
        base = Url::parse(test["base"].get<std::string>());
        if (!base) return "base does not parse";
    }
    const auto url = Url::parse(input, base ? &*base : nullptr);
    if (test.value("failure", false)) return url ? "parsed to " + url->href() + ", expected failure" : "";
    if (!url) return "failed to parse";
    std::string problems;
    for (const auto& [name, actual] : parts_of(*url)) {
        if (!test.contains(name)) continue;
        const auto expected = test[name].get<std::string>();
        if (actual != expected) problems += name + ": got \"" + actual + "\", expected \"" + expected + "\"; ";
    }
    return problems;
}

// A case this parser does not pass, for a reason outside the parser.
struct Exception {
    const char* input;
    const char* reason;
};

void expect_only_exceptions_fail(const std::map<std::string, std::string>& failures,
                                 const std::vector<Exception>& exceptions) {
    std::set<std::string> excused;
    for (const auto& exception : exceptions) excused.insert(exception.input);
    for (const auto& [input, problem] : failures) {
        EXPECT_TRUE(excused.count(input) > 0) << "input \"" << input << "\": " << problem;
    }
    // An exception that has started to pass is taken off the list.
    for (const auto& exception : exceptions) {
        EXPECT_TRUE(failures.count(exception.input) > 0)
            << "\"" << exception.input << "\" now passes; it was listed for: " << exception.reason;
    }
}

TEST(UrlConformance, EveryAddressParsesAndSerialisesAsBrowsersDo) {
    std::map<std::string, std::string> failures;
    for (const auto& test : read_fixture("urltestdata.json")) {
        if (!test.is_object()) continue;  // comments between the cases
        // The same input stands against several bases.
        auto key = test["input"].get<std::string>();
        if (test.contains("base") && test["base"].is_string()) key += " against " + test["base"].get<std::string>();
        if (auto problem = check_case(test); !problem.empty()) failures[key] = problem;
    }
    expect_only_exceptions_fail(failures, {});  // every case passes
}

// ICU 72, the one Debian 12 ships, maps names by the Unicode 15.0 tables of UTS #46; these
// cases expect the tables of Unicode 15.1, which changed how these characters map.
constexpr const char* newer_unicode = "mapping changed in Unicode 15.1, after ICU 72's tables";
const std::vector<Exception> host_exceptions = {
    {"look\u180Eout.net", newer_unicode},  // expected ignored; ICU 72 refuses it
    {"look\u206Bout.net", newer_unicode},  // expected ignored; ICU 72 refuses it
    {"\u04C0.com", newer_unicode},         // expected mapped to U+04CF; ICU 72 refuses it
    {"\u1E9E.com", newer_unicode},         // expected mapped to U+00DF; ICU 72 maps it to "ss"
    {"\u1E9E.foo.com", newer_unicode},
    {"\u2183.com", newer_unicode},      // expected mapped to U+2184; ICU 72 refuses it
    {"\U0002F868.com", newer_unicode},  // expected mapped to U+36FC; ICU 72 refuses it
};

// Host names through UTS #46, as the host of an https address.
TEST(UrlConformance, HostNamesBecomeTheirAsciiForms) {
    std::map<std::string, std::string> failures;
    for (const auto& test : read_fixture("toascii.json")) {
        if (!test.is_object()) continue;
        const auto input = test["input"].get<std::string>();
        const auto url = Url::parse("https://" + input + "/x");
        if (test["output"].is_null()) {
            if (url) failures[input] = "parsed to " + url->href() + ", expected failure";
        } else if (!url) {
            failures[input] = "failed to parse";
        } else if (url->host() != test["output"].get<std::string>()) {
            failures[input] = "host " + url->host().value_or("(none)");
        }
    }
    expect_only_exceptions_fail(failures, host_exceptions);
}

// The query is always encoded as UTF-8 here (no form or document gives another encoding), so of
// each case's outputs only the "utf-8" one applies; those for big5, euc-kr, windows-1252 and the
// other encodings are left out.
TEST(UrlConformance, QueryAndFragmentArePercentEncodedAsUtf8) {
    for (const auto& test : read_fixture("percent-encoding.json")) {
        if (!test.is_object()) continue;
        const auto input = test["input"].get<std::string>();
        const auto expected = test["output"]["utf-8"].get<std::string>();
        const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->query(), expected) << input;
        EXPECT_EQ(url->fragment(), expected) << input;
    }
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

TEST(Url, PartsForTheWireAndForMessages) {
    const auto url = Url::parse("https://J%20Doe:p%40ss%3Aw@Example.COM:8443/a/../b/%7e?q=1&r#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://J%20Doe:p%40ss%3Aw@example.com:8443/b/%7e?q=1&r#frag");
    EXPECT_EQ(url->serialize(Url::Credentials::Exclude), "https://example.com:8443/b/%7e?q=1&r#frag");
    EXPECT_EQ(url->serialize(Url::Credentials::Exclude, Url::Fragment::Exclude),
              "https://example.com:8443/b/%7e?q=1&r");
    EXPECT_EQ(url->request_target(), "/b/%7e?q=1&r");
    EXPECT_EQ(url->decoded_username(), "J Doe");
    EXPECT_EQ(url->decoded_password(), "p@ss:w");
    EXPECT_TRUE(url->is_special());
    EXPECT_EQ(url->port_or_default(), 8443);
}

TEST(Url, PortsAndTheirSchemeDefaults) {
    struct Case {
        const char* input;
        std::optional<std::uint16_t> port;
        std::optional<std::uint16_t> port_or_default;
    };
    const Case cases[] = {
        {"http://h/", std::nullopt, 80},
        {"http://h:80/", std::nullopt, 80},
        {"http://h:0080/", std::nullopt, 80},
        {"https://h:80/", 80, 80},
        {"https://h/", std::nullopt, 443},
        {"ws://h/", std::nullopt, 80},
        {"wss://h/", std::nullopt, 443},
        {"ftp://h/", std::nullopt, 21},
        {"file:///x", std::nullopt, std::nullopt},
        {"sc://h:7/", 7, 7},
        {"sc://h/", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->port(), c.port) << c.input;
        EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.input;
    }
}

// Input from outside may be any bytes: what is not UTF-8 is read as U+FFFD, never a crash.
TEST(Url, BytesThatAreNotUtf8AreReadAsReplacementCharacters) {
    struct Case {
        std::string input;
        std::optional<std::string> href;
    };
    const Case cases[] = {
        {"http://h/\xFF", "http://h/%EF%BF%BD"},
        {"http://h/?\xC3#\xE2\x82", "http://h/?%EF%BF%BD#%EF%BF%BD"},
        {"http://h/\xC3\xA9\xC3", "http://h/%C3%A9%EF%BF%BD"},
        {"sc:\xC0\x80", "sc:%EF%BF%BD%EF%BF%BD"},
        {"http://\xFF/", std::nullopt},
        {"http://h%FF/", std::nullopt},
        {std::string("http://h/\0x", 11), "http://h/%00x"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        EXPECT_EQ(url ? std::optional(url->href()) : std::nullopt, c.href) << c.input;
    }
}

TEST(Url, AnIpv6ZoneIdentifierIsRefused) {
    EXPECT_FALSE(Url::parse("http://[fe80::1%25eth0]/"));
    EXPECT_FALSE(Url::parse("http://[fe80::1%eth0]/"));
    EXPECT_EQ(Url::parse("http://[fe80:0:0:0:0:0:0:1]/")->host(), "[fe80::1]");
}

}  // namespace
}  // namespace bw
