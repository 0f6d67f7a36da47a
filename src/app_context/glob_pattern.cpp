/*
 * Turns pattern text into a flat token list and matches text against it with a table of reachable
 * prefix lengths, one pass per token. parse reads wildcards; literal does not, and append joins
 * the two, so a literal folder name can take a parsed wildcard tail without its own stars acting
 * as wildcards.
 */
#include "app_context/glob_pattern.h"

namespace bw {

GlobPattern GlobPattern::parse(std::string_view pattern) {
    GlobPattern glob;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char ch = pattern[i];
        // Two stars in a row make one GlobStar and the second is skipped; three stars, "***", give
        // GlobStar then Star.
        if (ch == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            glob.tokens_.push_back({Kind::GlobStar, ch});
            ++i;
        } else if (ch == '*') {
            glob.tokens_.push_back({Kind::Star, ch});
        } else if (ch == '?') {
            glob.tokens_.push_back({Kind::One, ch});
        } else {
            glob.tokens_.push_back({Kind::Char, ch});
        }
    }
    return glob;
}

GlobPattern GlobPattern::literal(std::string_view text) {
    GlobPattern glob;
    for (const char ch : text) glob.tokens_.push_back({Kind::Char, ch});
    return glob;
}

GlobPattern& GlobPattern::append(const GlobPattern& tail) {
    tokens_.insert(tokens_.end(), tail.tokens_.begin(), tail.tokens_.end());
    return *this;
}

bool GlobPattern::matches(std::string_view text, char separator) const {
    // matched[j]: the tokens so far match the first j characters. A table rather than
    // backtracking keeps the cost at tokens × characters whatever the stars.
    const std::size_t n = text.size();
    std::vector<bool> matched(n + 1, false);
    std::vector<bool> next(n + 1, false);
    matched[0] = true;
    const auto crossable = [&](char ch) { return separator == '\0' || ch != separator; };
    for (const Token& token : tokens_) {
        // Cleared for each token because Char and One never set next[0].
        next.assign(n + 1, false);
        for (std::size_t j = 0; j <= n; ++j) {
            switch (token.kind) {
                case Kind::Char:
                    if (j > 0) next[j] = matched[j - 1] && text[j - 1] == token.ch;
                    break;
                case Kind::One:
                    if (j > 0) next[j] = matched[j - 1] && crossable(text[j - 1]);
                    break;
                case Kind::Star:
                    // Star reads next[j - 1], already filled in this pass, so one token takes a
                    // whole run: for "a*" on "ab", next[1] comes from matched[1] and next[2] from
                    // next[1].
                    next[j] = matched[j] || (j > 0 && next[j - 1] && crossable(text[j - 1]));
                    break;
                case Kind::GlobStar:
                    next[j] = matched[j] || (j > 0 && next[j - 1]);
                    break;
            }
        }
        matched.swap(next);
    }
    // An empty pattern matches only empty text, since only matched[0] starts true.
    return matched[n];
}

}  // namespace bw
