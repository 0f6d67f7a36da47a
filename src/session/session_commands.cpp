/*
 * Bridges the three session-token commands to a TokenStore. Each command reads its arguments from
 * the call, asks the store, and settles the call's reply with either a value or the store error's
 * message. The context overloads only look up the platform store and pass it on, so the store
 * overloads carry all the logic.
 */
#include "session/session_commands.h"

#include "ipc/args.h"

namespace bw::session {

void session_tokens_load(ipc::CommandCall& call, TokenStore& store) {
    const auto tokens = store.load();
    // A missing, unreadable or malformed record all come back as nullopt, so the page gets null
    // rather than a rejection.
    if (!tokens) return call.reply.resolve(nullptr);
    call.reply.resolve(Json{{"accessToken", tokens->access_token},
                            {"refreshToken", tokens->refresh_token},
                            {"expiresAt", tokens->expires_at}});
}

void session_tokens_save(ipc::CommandCall& call, TokenStore& store) {
    // The arguments are read in turn and the first failure rejects the call, so the store is
    // touched only when all three were read.
    auto access_token = ipc::arg_string(call, "accessToken");
    if (!access_token) return call.reply.reject(access_token.error().message);
    auto refresh_token = ipc::arg_string(call, "refreshToken");
    if (!refresh_token) return call.reply.reject(refresh_token.error().message);
    auto expires_at = ipc::arg_value(call, "expiresAt");
    if (!expires_at) return call.reply.reject(expires_at.error().message);
    const auto saved = store.save(
        {std::move(access_token).value(), std::move(refresh_token).value(), std::move(expires_at).value()});
    if (!saved) return call.reply.reject(saved.error().message);
    call.reply.resolve(nullptr);
}

void session_tokens_clear(ipc::CommandCall& call, TokenStore& store) {
    const auto cleared = store.clear();
    if (!cleared) return call.reply.reject(cleared.error().message);
    call.reply.resolve(nullptr);
}

void session_tokens_load(ipc::CommandCall& call, const AppContext& context) {
    session_tokens_load(call, platform_token_store(context));
}

void session_tokens_save(ipc::CommandCall& call, const AppContext& context) {
    session_tokens_save(call, platform_token_store(context));
}

void session_tokens_clear(ipc::CommandCall& call, const AppContext& context) {
    session_tokens_clear(call, platform_token_store(context));
}

}  // namespace bw::session
