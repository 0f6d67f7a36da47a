#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::ota_updater {

// The bytes decoded into UTF-8 by the WHATWG Encoding Standard's decoder for `encoding`, one of
// "gb18030", "GBK", "Big5", "EUC-JP", "ISO-2022-JP", "Shift_JIS" and "EUC-KR"; nullopt for any
// other name. Every error becomes U+FFFD.
std::optional<std::string> decode_multi_byte(std::string_view encoding, std::string_view bytes);

}  // namespace bw::ota_updater
