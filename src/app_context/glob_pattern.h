#pragma once

#include <string_view>
#include <vector>

namespace bw {

// A glob over text: "*" matches any run of characters, "**" the same across separators, "?" any
// one character; everything else matches itself. With a separator given ('/' for paths), "*" and
// "?" stay within one component; without one, "*" and "**" are the same.
class GlobPattern {
public:
    static GlobPattern parse(std::string_view pattern);
    // Text taken as it is, wildcard characters included (a folder whose name holds "*").
    static GlobPattern literal(std::string_view text);

    GlobPattern& append(const GlobPattern& tail);

    bool matches(std::string_view text, char separator = '\0') const;

private:
    enum class Kind : char { Char, One, Star, GlobStar };
    struct Token {
        Kind kind;
        char ch;
    };
    std::vector<Token> tokens_;
};

}  // namespace bw
