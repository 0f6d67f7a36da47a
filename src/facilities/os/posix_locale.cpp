#include "facilities/os/posix_locale.h"

#include <algorithm>
#include <cstdlib>

namespace bw::os {

std::optional<std::string> bcp47_tag(std::string_view posix_locale) {
    std::string tag(posix_locale.substr(0, posix_locale.find_first_of(".@")));
    if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::optional<std::string> user_locale() {
    // The first variable that is set and not empty decides, as for the C library itself.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return bcp47_tag(value);
    }
    return std::nullopt;
}

}  // namespace bw::os
