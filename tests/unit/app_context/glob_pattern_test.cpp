#include "app_context/glob_pattern.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    char separator;
    bool matches;
};

TEST(GlobPattern, MatchesAsTabled) {
    const GlobCase cases[] = {
        {"main", "main", '\0', true},
        {"main", "Main", '\0', false},
        {"main", "main2", '\0', false},
        {"main", "", '\0', false},
        {"", "", '\0', true},
        {"m?in", "main", '\0', true},
        {"m?in", "min", '\0', false},
        {"*", "", '\0', true},
        {"*", "a.b.example.com", '\0', true},
        {"win-*", "win-", '\0', true},
        {"win-*-x", "win-a-b-x", '\0', true},
        {"a*b*c", "aXXbYYbc", '\0', true},
        {"a*b*c", "aXXbYYb", '\0', false},
        // With a separator, "*" and "?" stay within one component and "**" crosses them.
        {"/home/u/*", "/home/u/a", '/', true},
        {"/home/u/*", "/home/u/a/b", '/', false},
        {"/home/u/**", "/home/u/a/b/c.pdf", '/', true},
        {"/home/u/**", "/home/u", '/', false},
        {"/home/u/**", "/home/uv/a", '/', false},
        {"/home/u/?", "/home/u//", '/', false},
        {"/a/**/z", "/a/b/c/z", '/', true},
        {"/a/**/z", "/a/b/c/y", '/', false},
        {"*", "a/b", '\0', true},
        {"*", "a/b", '/', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobPattern::parse(c.pattern).matches(c.text, c.separator), c.matches)
            << c.pattern << " against " << c.text;
    }
}

TEST(GlobPattern, LiteralTextKeepsWildcardCharactersAsThemselves) {
    auto pattern = GlobPattern::literal("/home/a*b");
    EXPECT_TRUE(pattern.matches("/home/a*b"));
    EXPECT_FALSE(pattern.matches("/home/aXb"));
    pattern.append(GlobPattern::parse("/**"));
    EXPECT_TRUE(pattern.matches("/home/a*b/x/y", '/'));
    EXPECT_FALSE(pattern.matches("/home/aXb/x", '/'));
}

TEST(GlobPattern, ManyStarsStayCheapOnLongText) {
    // Backtracking would take exponential time here.
    const std::string text(4000, 'a');
    EXPECT_FALSE(GlobPattern::parse("*a*a*a*a*a*a*a*a*a*a*b").matches(text));
}

}  // namespace
}  // namespace bw
