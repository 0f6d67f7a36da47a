#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` made safe to write into one line of a log: every control character (C0, DEL, and C1 in
// its UTF-8 form) is written as an escape, so that text from a page or a server can neither end
// the line nor forge another or steer a terminal. Tab, line feed and carriage return become
// "\t", "\n" and "\r", other C0 bytes and DEL "\xHH", C1 characters "\u{HH}"; every other byte,
// a backslash too, is kept as it is.
std::string escaped_for_log(std::string_view text);

}  // namespace bw
