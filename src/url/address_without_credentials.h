#pragma once

#include <string>
#include <string_view>

namespace bw {

// An address as the page, the environment or a server gave it, fit to be shown in a text: as
// received, but with a user name and password left out. Its authority is found where a URL
// parser finds it (after the scheme and its slashes); where it has none, such as
// "user:secret@proxy:8080" (a scheme and a path to the parser, a proxy with credentials to
// libcurl), the text is read as an authority from its start. What lies before the last "@" of
// the authority goes. When the authority holds no "@" but cannot be the end of the user name
// and password (the address does not parse in that reading, or its port is not a number), a
// password holding "/", "?", "#" or a space raw is assumed, and everything up to the last "@"
// of the text goes.
std::string address_without_credentials(std::string_view address);

}  // namespace bw
