#include "facilities/http/redirect_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bw::http {
namespace {

// What libcurl reads of a Location and where it goes from "http://stock:5100/api/imports/7".
TEST(RedirectTarget, ResolvesTheLocationAsLibcurlDoes) {
    const std::string from = "http://stock:5100/api/imports/7";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/api/other", "http://stock:5100/api/other"},
        {"8", "http://stock:5100/api/imports/8"},
        {"../../x/./y", "http://stock:5100/x/y"},
        {"?page=2", "http://stock:5100/api/imports/7?page=2"},
        {"//elsewhere:8080/p", "http://elsewhere:8080/p"},
        {"https://elsewhere/a b", "https://elsewhere/a%20b"},
        // Spaces around the value go; the value ends at a line end.
        {" \v\t/x \f", "http://stock:5100/x"},
        {" \r/x", "http://stock:5100/x"},
        {"/x\r/y", "http://stock:5100/x"},
        {"http://[::1", std::nullopt},
        {" \t", std::nullopt},
    };
    for (const auto& [location, target] : cases) {
        SCOPED_TRACE(location);
        EXPECT_EQ(redirect_target(from, location), target);
    }
}

TEST(RedirectTarget, BlankLocationNamesNoTarget) {
    for (const char* blank : {"", " \t", "\r\n", " \v\f "}) EXPECT_FALSE(names_a_target(blank)) << blank;
    EXPECT_TRUE(names_a_target(" /x"));
}

}  // namespace
}  // namespace bw::http
