#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "ipc/json.h"

namespace bw::ipc {

struct ErrorText {
    std::string text;
};

// One answer to one call: a JSON value, raw bytes, or the plain error text the page rejects with.
using Answer = std::variant<Json, Bytes, ErrorText>;

// The means to answer a call exactly once, from any thread. The sink belongs to the transport,
// which hands the answer to the page (or drops it when the page has gone).
class Reply {
public:
    using Sink = std::function<void(Answer)>;

    Reply() = default;
    explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(Json value) const { send(std::move(value)); }
    void resolve_bytes(Bytes bytes) const { send(std::move(bytes)); }
    void reject(std::string text) const { send(ErrorText{std::move(text)}); }
    void send(Answer answer) const;

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> state_;
};

inline void Reply::send(Answer answer) const {
    if (!state_ || state_->answered.exchange(true)) return;
    state_->sink(std::move(answer));
}

}  // namespace bw::ipc
