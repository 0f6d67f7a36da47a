#pragma once

#include <string>

namespace bw {

// "<system message> (os error <code>)", the form every file error reaches the page in.
std::string os_error_text(int error_number);

// The same for the current errno.
std::string last_os_error_text();

}  // namespace bw
