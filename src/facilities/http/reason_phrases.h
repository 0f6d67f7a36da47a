#pragma once

#include <string_view>

namespace bw::http {

// The standard reason phrase of a status code; empty when the code has none.
std::string_view reason_phrase(long status);

}  // namespace bw::http
