#pragma once

#include <string>
#include <string_view>

namespace bw::ota_updater {

enum class ByteOrder { little_endian, big_endian };

// UTF-16 bytes decoded into UTF-8 the way the WHATWG Encoding Standard's shared UTF-16 decoder
// does: a lone surrogate or an odd byte at the end becomes U+FFFD. A byte-order mark is the
// caller's business.
std::string decode_utf16(std::string_view bytes, ByteOrder order);

}  // namespace bw::ota_updater
