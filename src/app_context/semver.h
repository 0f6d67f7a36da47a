#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace bw {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;     // dot-separated identifiers, may be empty
    std::string build_metadata;  // dot-separated identifiers, may be empty

    static Result<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;
};

// Semantic-version precedence: the three numbers, then the pre-release identifiers (a version
// without them ranks above one with them); build metadata plays no part.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace bw
