#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace bw {

// A fatal error inside the creation of the application context: writes the report and the fixed
// line, then ends the process with exit code 101 at once, without unwinding.
[[noreturn]] void abort_context_creation(std::string_view what, std::string_view message);

// The text of an absolute URL, or why it is not one.
Result<std::string> checked_url(std::string_view text);

}  // namespace bw
