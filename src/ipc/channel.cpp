/*
 * Implements the page's event channels. arg_channel parses a "__CHANNEL__:<n>" argument into a
 * callback number and binds it to the call's post function. Channel then numbers each message it
 * posts through that function.
 */
#include "ipc/channel.h"

#include <charconv>
#include <fmt/format.h>

#include "ipc/args.h"

namespace bw::ipc {
namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

}  // namespace

Channel::Channel(std::uint32_t callback, PagePost post)
    : callback_(callback), post_(std::move(post)), next_index_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

void Channel::send(Json message) const {
    // fetch_add returns the old value, so the first message carries index 0 and the second carries
    // 1.
    post_(callback_, Json{{"index", next_index_->fetch_add(1)}, {"message", std::move(message)}});
}

// The index is read without incrementing, so after three sends the end marker carries index 3.
void Channel::end() const { post_(callback_, Json{{"index", next_index_->load()}, {"end", true}}); }

Result<Channel> arg_channel(const CommandCall& call, std::string_view key) {
    auto text = arg_string(call, key);
    if (!text) return std::move(text).error();
    const std::string_view value = *text;
    std::uint32_t callback = 0;
    // `digits` is only read after starts_with has confirmed the prefix. "__CHANNEL__:" with no
    // digits is rejected by the next check.
    const char* digits = value.data() + channel_prefix.size();
    const char* end = value.data() + value.size();
    bool parsed = value.starts_with(channel_prefix) && digits != end;
    if (parsed) {
        const auto [stop, error] = std::from_chars(digits, end, callback);
        parsed = error == std::errc{} && stop == end;  // a number too big for a callback is no channel
    }
    // A call without a post function cannot carry a channel, so it gets the same invalid-channel
    // failure.
    if (!parsed || !call.post_to_page) {
        return fail(fmt::format("invalid args `{}` for command `{}`: invalid channel: {}", key, call.name, value));
    }
    return Channel(callback, call.post_to_page);
}

}  // namespace bw::ipc
