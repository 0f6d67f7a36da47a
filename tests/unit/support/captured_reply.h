#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "ipc/reply.h"

namespace bw::test {

// A reply whose answer the test can wait for and read.
class CapturedReply {
public:
    CapturedReply() : state_(std::make_shared<State>()) {}

    ipc::Reply reply() const {
        return ipc::Reply([state = state_](ipc::Answer answer) {
            std::lock_guard lock(state->mutex);
            state->answer = std::move(answer);
            ++state->count;
            state->ready.notify_all();
        });
    }

    // Blocks until the answer arrived; tests have their own time-out.
    ipc::Answer wait() const {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->answer.has_value(); });
        return *state_->answer;
    }

    bool answered() const {
        std::lock_guard lock(state_->mutex);
        return state_->answer.has_value();
    }

    std::string error_text() const {
        const ipc::Answer answer = wait();
        const auto* error = std::get_if<ipc::ErrorText>(&answer);
        return error != nullptr ? error->text : "<not an error>";
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<ipc::Answer> answer;
        int count = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace bw::test
