/*
 * Tests that dispatch_native_command sends only exact command names to their handlers. Any other
 * name is reported as unhandled and gets no reply. An empty call makes each known command fail
 * with an invalid-args error naming its first required key, which shows which handler ran.
 */
#include "lib/dispatch_native_command.h"

#include <gtest/gtest.h>

#include "../support/captured_reply.h"

namespace bw {
namespace {

struct Dispatched {
    bool handled;
    test::CapturedReply reply;
};

// Calls the command without arguments, so a known command answers with its own invalid-args text.
Dispatched dispatch_without_arguments(const std::string& name, const AppContext& context) {
    test::CapturedReply reply;
    ipc::CommandCall call;
    call.name = name;
    call.reply = reply.reply();
    // The reply captures whatever the handler answers; handled reports only whether a command
    // matched.
    const bool handled = dispatch_native_command(call, context);
    return {handled, reply};
}

TEST(DispatchNativeCommand, NamesOfTheSameLengthReachTheirOwnCommand) {
    const AppContext context{};
    const struct {
        std::string name;
        std::string first_key;
    } commands[] = {{"ota_read", "path"}, {"ota_save", "path"}, {"page_background_save", "color"}};
    for (const auto& [name, key] : commands) {
        auto dispatched = dispatch_without_arguments(name, context);
        ASSERT_TRUE(dispatched.handled) << name;
        EXPECT_EQ(dispatched.reply.error_text(), "invalid args `" + key + "` for command `" + name + "`: command " +
                                                     name + " missing required key " + key);
    }
}

TEST(DispatchNativeCommand, NearMissesAreUnknownAndLeftUnanswered) {
    const AppContext context{};
    // The near misses cover case, a trailing space, an extra or missing character, a prefix and
    // the empty name. None may match.
    for (const std::string name : {"OTA_READ", "ota_read ", "ota_reads", "ota_rea", "session_tokens_lost", "", "ota"}) {
        auto dispatched = dispatch_without_arguments(name, context);
        EXPECT_FALSE(dispatched.handled) << name;
        EXPECT_FALSE(dispatched.reply.answered()) << name;
    }
}

}  // namespace
}  // namespace bw
