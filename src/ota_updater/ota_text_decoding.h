#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::ota_updater {

// A response body as text, decoded the way the WHATWG Encoding Standard's decode does: the
// encoding named by the charset of `content_type` (UTF-8 when there is none or it names no
// encoding), overridden by a byte-order mark, which is removed. Never fails: malformed input
// becomes U+FFFD.
std::string decode_body(const std::optional<std::string>& content_type, std::string_view bytes);

}  // namespace bw::ota_updater
