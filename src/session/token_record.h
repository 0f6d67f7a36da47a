#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session/token_store.h"

namespace bw::session {

// The stored form of the tokens, one JSON object:
// {"access_token": text, "refresh_token": text, "token_expires_at": any value}.
std::string encode_token_record(const SessionTokens& tokens);

// nullopt for anything that is not such an object.
std::optional<SessionTokens> decode_token_record(std::string_view record);

}  // namespace bw::session
