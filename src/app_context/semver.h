#pragma once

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

}  // namespace bw
