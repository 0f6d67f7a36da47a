#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::http {

// Whether libcurl takes a Location header's value as a redirect: it ignores one that is blank.
bool names_a_target(std::string_view location);

// The address a redirect leads to: `location` (a Location header's value) resolved against `from`,
// the address that answered, the same way libcurl resolves it when it follows. Nothing when libcurl
// would not follow it: a blank value, or one it cannot resolve.
std::optional<std::string> redirect_target(const std::string& from, std::string_view location);

}  // namespace bw::http
