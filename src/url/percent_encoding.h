#pragma once

#include <string>
#include <string_view>

namespace bw::url {

// The byte sets that the URL parser percent-encodes, each a superset of the one before it in
// this list except SpecialQuery, which adds "'" to Query. Bytes above 0x7E are in every set.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool must_encode(unsigned char byte, EncodeSet set);

// Appends `byte`, as "%XX" (upper-case hex) when the set holds it.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);

// "%XX" sequences become their bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace bw::url
