#include "app_context/semver.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
    for (const char* text : {"1.15.0", "0.0.0", "2.0.0-rc.1+7", "1.0.0-0", "1.0.0-0a.1", "1.0.0+001", "1.0.0-x-y"}) {
        const auto version = SemanticVersion::parse(text);
        ASSERT_TRUE(version.ok()) << text;
        EXPECT_EQ(version->to_string(), text);
    }
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"1.0.0-01", "invalid pre-release"},
        {"1.0.0-rc.00", "invalid pre-release"},
        {"1.0.0-", "invalid pre-release"},
        {"1.0.0-a..b", "invalid pre-release"},
        {"1.0.0+", "invalid build metadata"},
        {"01.0.0", "invalid version number"},
        {"1.0", "expected three version numbers"},
        {"1.0.99999999999999999999", "invalid version number"},
    };
    for (const auto& c : refused) {
        const auto version = SemanticVersion::parse(c.text);
        ASSERT_FALSE(version.ok()) << c.text;
        EXPECT_EQ(version.error().message, c.error) << c.text;
    }
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Each ranks below the next.
    const char* ascending[] = {"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999", "1.0.0-a",
                               "1.0.0-a.1", "1.0.0-b", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = SemanticVersion::parse(ascending[i]);
        const auto higher = SemanticVersion::parse(ascending[i + 1]);
        ASSERT_TRUE(lower.ok() && higher.ok());
        EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater) << ascending[i];
    }
    EXPECT_EQ(compare_precedence(*SemanticVersion::parse("1.0.0+a"), *SemanticVersion::parse("1.0.0+b")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace bw
