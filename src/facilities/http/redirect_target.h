#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace bw::http {

// Whether an answer with this status and a target is followed: 301, 302, 303, 307 and 308.
bool is_redirect_status(long status);

// Whether a Location header's value names a target at all: a blank one does not, and the answer
// that carries it is final.
bool names_a_target(std::string_view location);

// The address a redirect leads to: `location` (a Location header's value) resolved against `from`,
// the address that answered, by the address parser. The scope judges this reading and the next
// request goes to its serialised form, so both read the hop alike. Nothing when it does not
// resolve.
std::optional<Url> redirect_target(const Url& from, std::string_view location);

}  // namespace bw::http
