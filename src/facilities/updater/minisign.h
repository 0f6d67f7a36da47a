#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace bw {

// Checks `data` against a minisign signature with libsodium. Both texts are Base64 of the whole
// minisign file: `public_key` of the two-line public-key file, `signature` of the four-line
// signature file. The signature may sign the data itself ("Ed") or its BLAKE2b-512 hash ("ED");
// its key id must be the key's, and the global signature must cover its trusted comment.
Result<void> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature,
                             std::string_view public_key);

}  // namespace bw
