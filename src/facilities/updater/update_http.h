#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace bw {

// What the updater's GET reports while a successful (2xx) answer arrives.
struct BodyReader {
    // Once, before the first chunk: the size the server announced, if it announced one.
    std::function<void(std::optional<std::uint64_t> content_length)> on_start;
    std::function<void(std::string_view chunk)> on_chunk;
};

// A blocking GET of `url` with the updater's User-Agent and the given Accept header, following
// redirects. Answers the final status; the body of an answer outside 2xx is dropped.
Result<long> updater_get(const std::string& url, const std::string& user_agent, std::string_view accept,
                         const BodyReader& reader);

// The failure text of a status outside 2xx: "HTTP <code> <reason>", or "HTTP <code>" for a code
// without a standard reason phrase.
std::string status_failure(long status);

bool is_success_status(long status);

}  // namespace bw
