#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "ipc/json.h"

namespace bw {
struct AppContext;
}

namespace bw::session {

// The signed-in user's tokens, exactly as the stock server issued them.
struct SessionTokens {
    std::string access_token;
    std::string refresh_token;
    Json expires_at;  // any JSON value, kept unchanged

    bool operator==(const SessionTokens&) const = default;
};

// Where the tokens are kept between runs, protected for the current user by the platform.
// A save replaces the whole record at once, so a load sees either the old or the new one.
// No implementation ever writes a token to a log, to standard error or to a plain file.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // nullopt when nothing usable is stored: missing, unreadable or malformed.
    virtual std::optional<SessionTokens> load() = 0;
    // On failure the earlier record stays.
    virtual Result<void> save(const SessionTokens& tokens) = 0;
    // Nothing stored is no failure; on failure the record stays.
    virtual Result<void> clear() = 0;
};

// The platform's store for this application, made on first use and kept for the process.
TokenStore& platform_token_store(const AppContext& context);

}  // namespace bw::session
