// What the channel fuzz targets share: a router over the program's grants whose facilities and
// native commands answer every name they get, under a fixed call key, and the checks each routed
// message must pass.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "app_context/app_context.h"
#include "shell/call_message.h"
#include "shell/command_router.h"

namespace bw::fuzz {

// The key the seed files carry.
inline constexpr std::string_view run_key_hex = "000102030405060708090a0b0c0d0e0f";

class AnswerEveryOperation final : public Facility {
public:
    explicit AnswerEveryOperation(std::string_view name) : name_(name) {}
    std::string_view name() const override { return name_; }
    Result<void> initialise(const AppContext&) override { return success(); }
    bool handle(std::string_view operation, ipc::CommandCall& call) override {
        call.reply.resolve(std::string(operation));
        return true;
    }

private:
    std::string_view name_;
};

inline const CommandRouter& channel_router() {
    static const AppContext context = [] {
        AppContext built{};
        built.grants = build_grants();
        return built;
    }();
    static const CommandRouter router = [] {
        std::vector<std::unique_ptr<Facility>> facilities;
        for (std::string_view name : {"http", "fs", "os", "shell"}) {
            facilities.push_back(std::make_unique<AnswerEveryOperation>(name));
        }
        return CommandRouter(context, *parse_call_key(run_key_hex), std::move(facilities),
                             [](ipc::CommandCall& call, const AppContext&) {
                                 call.reply.resolve(nullptr);
                                 return true;
                             });
    }();
    return router;
}

// Routes one message from the page's own window and aborts unless it was answered exactly once,
// and run only when `input` carried the key.
inline void route_and_check(std::string_view head, std::span<const std::uint8_t> byte_parts, std::string_view input) {
    struct Seen {
        int answers = 0;
        bool ran = false;
    };
    auto seen = std::make_shared<Seen>();
    ipc::CommandCall call;
    call.caller = {"main", "main", "app://localhost", true};
    call.reply = ipc::Reply([seen](ipc::Answer answer) {
        ++seen->answers;
        seen->ran = !std::holds_alternative<ipc::ErrorText>(answer);
    });
    route_call_message(channel_router(), head, byte_parts, std::move(call));
    if (seen->answers != 1) std::abort();
    if (seen->ran && input.find(run_key_hex) == std::string_view::npos) std::abort();
}

}  // namespace bw::fuzz
