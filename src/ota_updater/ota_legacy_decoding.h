#pragma once

#include <string>
#include <string_view>

namespace bw::ota_updater {

// The bytes decoded into UTF-8 by `encoding`, the WHATWG name of a legacy single-byte or
// multi-byte encoding, UTF-16LE or UTF-16BE (any other name gives the empty text). Every
// malformed or unmapped sequence becomes U+FFFD; a byte-order mark is the caller's business.
std::string decode_legacy(std::string_view encoding, std::string_view bytes);

}  // namespace bw::ota_updater
