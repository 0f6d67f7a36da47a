#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "ipc/command_call.h"

namespace bw::testing {

// A command call whose one answer the test can wait for, whichever thread gives it.
class RecordedCall {
public:
    RecordedCall(std::string name, Json args) {
        auto answer = std::make_shared<std::promise<ipc::Answer>>();
        answer_ = answer->get_future();
        call.name = std::move(name);
        call.payload = std::move(args);
        call.reply = ipc::Reply([answer](ipc::Answer given) { answer->set_value(std::move(given)); });
    }

    // Blocks until the call is answered.
    const ipc::Answer& answer() {
        if (!received_) received_ = answer_.get();
        return *received_;
    }
    bool answered_now() const {
        return received_ || answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    const Json* json() { return std::get_if<Json>(&answer()); }
    const Bytes* bytes() { return std::get_if<Bytes>(&answer()); }
    const std::string* error() {
        const auto* rejected = std::get_if<ipc::ErrorText>(&answer());
        return rejected ? &rejected->text : nullptr;
    }

    ipc::CommandCall call;

private:
    std::future<ipc::Answer> answer_;
    std::optional<ipc::Answer> received_;
};

}  // namespace bw::testing
