#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::os {

// The BCP-47 tag of a POSIX locale name: "en_GB.UTF-8" gives "en-GB", "sr_RS@latin" gives
// "sr-RS". The neutral "C" and "POSIX" locales and empty names name no language: nullopt.
std::optional<std::string> bcp47_tag(std::string_view posix_locale);

// The locale that messages are shown in, from LC_ALL, LC_MESSAGES and LANG in that order.
std::optional<std::string> user_locale();

}  // namespace bw::os
