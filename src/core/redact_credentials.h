#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` (an error message, a log line) with the user name and password of every address and
// proxy value in it left out: in each word that holds an "@", from after the "://" of a scheme at
// its start (or from its start, past "(" and "<", when it has none) up to its last "@". A quoted
// value ('…' or "…", as libcurl quotes a proxy it could not use) counts as one word whatever it
// holds, so that a space, "/", "#" or "@" in a password does not end the part left out. A quote
// opens a value at the start of a word (or after "(", "[", "{", "<", "=" or ","); the value ends
// at its own closing quote: the last quote of its kind that is followed by a space, punctuation
// or the end, before the next quote that opens a value. For an address that stands alone,
// address_without_credentials reads its parts as a URL parser does.
std::string redact_credentials(std::string_view text);

}  // namespace bw
