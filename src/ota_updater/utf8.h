#pragma once

#include <string>
#include <string_view>

namespace bw::ota_updater {

// Strict UTF-8 (RFC 3629): no overlong forms, no encoded surrogates, nothing above U+10FFFF,
// no stray continuation bytes, no sequence cut off at the end.
bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each maximal invalid subsequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `code_point`, a Unicode scalar value.
void append_utf8(std::string& text, char32_t code_point);

}  // namespace bw::ota_updater
