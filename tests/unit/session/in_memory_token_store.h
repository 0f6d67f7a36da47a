#pragma once

#include <optional>
#include <string>

#include "session/token_store.h"

namespace bw::testing {

// The store's contract in memory; `failure` makes every save and clear fail with that text.
class InMemoryTokenStore final : public session::TokenStore {
public:
    std::optional<session::SessionTokens> load() override { return record; }

    Result<void> save(const session::SessionTokens& tokens) override {
        if (failure) return fail(*failure);
        record = tokens;
        return success();
    }

    Result<void> clear() override {
        if (failure) return fail(*failure);
        record.reset();
        return success();
    }

    std::optional<session::SessionTokens> record;
    std::optional<std::string> failure;
};

}  // namespace bw::testing
