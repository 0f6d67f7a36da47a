#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::url {

// Parses the host text of an address into its serialised form: a domain in ASCII lower case
// (international names through UTS #46), an IPv4 address in dotted decimal, an IPv6 address in
// brackets with its longest zero run compressed, or, for schemes that are not special, an
// opaque host percent-encoded as it stands. nullopt when the text is no valid host.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace bw::url
