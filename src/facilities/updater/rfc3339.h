#pragma once

#include <string_view>

namespace bw {

// Whether `text` is an RFC 3339 date-time with its offset, e.g. "2024-05-01T12:30:00.5+02:00"
// (the separators "T" and "Z" in either case, and a space for "T" as the RFC allows).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace bw
