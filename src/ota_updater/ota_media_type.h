#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::ota_updater {

// The "charset" parameter of a Content-Type value, a quoted value without its quotes. Nullopt
// when the value holds anything but tab and visible ASCII, does not parse as a media type
// (type "/" subtype, then "; name=value" parameters), or has no such parameter.
std::optional<std::string> charset_parameter(std::string_view content_type);

}  // namespace bw::ota_updater
