#include "facilities/http/redirect_target.h"

#include <algorithm>

namespace bw::http {

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The parser drops control characters and spaces around an address: a value of nothing else is
// an empty reference, which would lead back to the address that answered.
bool names_a_target(std::string_view location) {
    return std::any_of(location.begin(), location.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

std::optional<Url> redirect_target(const Url& from, std::string_view location) {
    if (!names_a_target(location)) return std::nullopt;
    return Url::parse(location, &from);
}

}  // namespace bw::http
