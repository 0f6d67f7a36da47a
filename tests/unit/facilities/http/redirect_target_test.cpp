#include "facilities/http/redirect_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bw::http {
namespace {

// Where a Location leads from "http://stock:5100/api/imports/7", serialised as the next request
// goes out: the spellings that other readers take elsewhere read as the address parser reads them.
TEST(RedirectTarget, ResolvesTheLocationWithTheAddressParser) {
    const auto from = Url::parse("http://stock:5100/api/imports/7");
    ASSERT_TRUE(from);
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/api/other", "http://stock:5100/api/other"},
        {"8", "http://stock:5100/api/imports/8"},
        {"../../x/./y", "http://stock:5100/x/y"},
        {"?page=2", "http://stock:5100/api/imports/7?page=2"},
        {"?", "http://stock:5100/api/imports/7?"},
        {"//elsewhere:8080/p", "http://elsewhere:8080/p"},
        {"https://elsewhere/a b", "https://elsewhere/a%20b"},
        {" \t/x \f", "http://stock:5100/x"},
        {"/x\t/y", "http://stock:5100/x/y"},
        // A backslash ends the authority: the host is the one before it, whatever follows the "@".
        {"http://127.0.0.1:5321\\@127.0.0.1:5322/echo", "http://127.0.0.1:5321/@127.0.0.1:5322/echo"},
        {"http://[::1]\\@127.0.0.1:5322/echo", "http://[::1]/@127.0.0.1:5322/echo"},
        {"http://a/x#a b", "http://a/x"},
        {"http:// @x/", "http://%20@x/"},
        {"http://[::1", std::nullopt},
        {"http://a:99999/", std::nullopt},
        {" \t", std::nullopt},
    };
    for (const auto& [location, target] : cases) {
        SCOPED_TRACE(location);
        const auto resolved = redirect_target(*from, location);
        EXPECT_EQ(resolved ? std::optional(resolved->serialize(Url::Credentials::Include, Url::Fragment::Exclude))
                           : std::nullopt,
                  target);
    }
}

TEST(RedirectTarget, BlankLocationNamesNoTarget) {
    for (const char* blank : {"", " \t", "\r\n", " \v\f ", "\x01"}) EXPECT_FALSE(names_a_target(blank)) << blank;
    EXPECT_TRUE(names_a_target(" /x"));
}

}  // namespace
}  // namespace bw::http
