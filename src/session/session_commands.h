#pragma once

#include "ipc/command_call.h"
#include "session/token_store.h"

namespace bw {
struct AppContext;
}

namespace bw::session {

// The three session-token commands. Each runs to its end on the calling thread (a worker task)
// and answers the call exactly once.

// Answers {accessToken, refreshToken, expiresAt}, or null when nothing usable is stored.
void session_tokens_load(ipc::CommandCall& call, const AppContext& context);
// Arguments `accessToken` (text), `refreshToken` (text), `expiresAt` (any value); answers null.
void session_tokens_save(ipc::CommandCall& call, const AppContext& context);
// Answers null; nothing stored is no failure.
void session_tokens_clear(ipc::CommandCall& call, const AppContext& context);

// The same commands on a given store.
void session_tokens_load(ipc::CommandCall& call, TokenStore& store);
void session_tokens_save(ipc::CommandCall& call, TokenStore& store);
void session_tokens_clear(ipc::CommandCall& call, TokenStore& store);

}  // namespace bw::session
