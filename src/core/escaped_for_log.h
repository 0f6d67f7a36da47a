#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` made safe to write into one line of a log: whatever could end the line, forge another,
// steer a terminal or reorder what a reader sees is written as an escape, so that text from a
// page or a server stays on its line and reads as it is. Tab, line feed and carriage return
// become "\t", "\n" and "\r", other C0 bytes and DEL "\xHH"; in UTF-8, the C1 controls, the line
// and paragraph separators (U+2028, U+2029) and the bidirectional controls (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) become "\u{H…}" with the code point in hex. A
// backslash becomes "\\", so that the text's own "\n" never reads as an escape. Every other
// byte, malformed UTF-8 too, is kept as it is.
std::string escaped_for_log(std::string_view text);

}  // namespace bw
