#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace bw {

// The value of the first header named `name` in the last answer of `handle`'s transfer.
std::optional<std::string> first_header(CURL* handle, const char* name);

}  // namespace bw
