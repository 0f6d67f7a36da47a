#pragma once

#include <string>
#include <string_view>

namespace bw {

// `text` (an error message, a log line) with the user name and password of every address and
// proxy value in it left out: in each word that holds an "@", from after its "://" (or from its
// start when it has none) up to its last "@". A quoted value ('…' or "…", as libcurl quotes what
// it could not parse) counts as one word whatever it holds, so a raw space, "/", "#" or "@" in a
// password does not end the part left out.
std::string redact_credentials(std::string_view text);

}  // namespace bw
