/*
 * Converts SessionTokens to and from the single JSON object the stores keep, whose keys differ
 * from the command arguments. Decoding answers nullopt rather than throwing.
 */
#include "session/token_record.h"

namespace bw::session {

std::string encode_token_record(const SessionTokens& tokens) {
    return Json{{"access_token", tokens.access_token},
                {"refresh_token", tokens.refresh_token},
                {"token_expires_at", tokens.expires_at}}
        .dump();
}

std::optional<SessionTokens> decode_token_record(std::string_view record) {
    // With exceptions off, text that is not JSON gives a discarded value, which is not an object
    // and so ends in nullopt below.
    const Json value = Json::parse(record, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto access = value.find("access_token");
    const auto refresh = value.find("refresh_token");
    const auto expires = value.find("token_expires_at");
    // The expiry may be any JSON value, even null, but its key must be present.
    if (access == value.end() || !access->is_string() || refresh == value.end() || !refresh->is_string() ||
        expires == value.end()) {
        return std::nullopt;
    }
    return SessionTokens{access->get<std::string>(), refresh->get<std::string>(), *expires};
}

}  // namespace bw::session
