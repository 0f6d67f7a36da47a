/*
 * Tests arg_channel, which turns a "__CHANNEL__:<number>" string in the payload into a Channel.
 * The Channel posts to the page through the call's post_to_page hook, using that number as the
 * callback. Each post is recorded in a vector so the test can check the callback and the indexed
 * payload.
 */
#include "ipc/channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace bw::ipc {
namespace {

struct Posted {
    std::uint32_t callback;
    Json payload;
};

CommandCall call_with_channel(Json value, std::vector<Posted>& posted) {
    CommandCall call;
    call.name = "updater.download_and_install";
    call.payload = Json{{"onEvent", std::move(value)}};
    // The hook captures `posted` by reference, so the vector must outlive the call and any Channel
    // made from it.
    call.post_to_page = [&posted](std::uint32_t callback, Json payload) {
        posted.push_back({callback, std::move(payload)});
    };
    return call;
}

TEST(Channel, NumbersMessagesFromZeroAndEndsAfterTheLast) {
    std::vector<Posted> posted;
    auto channel = arg_channel(call_with_channel("__CHANNEL__:42", posted), "onEvent");
    ASSERT_TRUE(channel.ok());
    // The copy and the original share one counter. Sends through either continue the sequence 0,
    // 1, 2.
    const Channel copy = *channel;
    channel->send("a");
    copy.send("b");
    channel->end();
    ASSERT_EQ(posted.size(), 3U);
    for (const auto& post : posted) EXPECT_EQ(post.callback, 42U);
    EXPECT_EQ(posted[0].payload, (Json{{"index", 0}, {"message", "a"}}));
    EXPECT_EQ(posted[1].payload, (Json{{"index", 1}, {"message", "b"}}));
    // end() takes the next index and sends "end": true instead of a message.
    EXPECT_EQ(posted[2].payload, (Json{{"index", 2}, {"end", true}}));
}

TEST(Channel, RefusesValuesThatAreNotChannels) {
    std::vector<Posted> posted;
    // These are, in order, an empty number, a non-digit, a wrong prefix, a trailing space, and a
    // number above the 32-bit callback range.
    for (const Json& value : {Json("__CHANNEL__:"), Json("__CHANNEL__:x1"), Json("channel:1"), Json("__CHANNEL__:1 "),
                              Json("__CHANNEL__:99999999999")}) {
        const auto channel = arg_channel(call_with_channel(value, posted), "onEvent");
        ASSERT_FALSE(channel.ok()) << value;
        EXPECT_EQ(channel.error().message, "invalid args `onEvent` for command `updater.download_and_install`: invalid "
                                           "channel: " + value.get<std::string>());
    }
    // A value that is not a string is also refused.
    EXPECT_FALSE(arg_channel(call_with_channel(7, posted), "onEvent").ok());
}

}  // namespace
}  // namespace bw::ipc
