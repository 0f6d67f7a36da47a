#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "ipc/command_call.h"

namespace bw::ipc {

// An event channel that the page passed as an argument ("__CHANNEL__:<n>"): each message goes
// out with the next index from 0, and the end marker carries the index after the last one. Copies
// share the count. Safe to use from any thread.
class Channel {
public:
    Channel(std::uint32_t callback, PagePost post);

    void send(Json message) const;
    void end() const;

private:
    std::uint32_t callback_;
    PagePost post_;
    std::shared_ptr<std::atomic<std::uint64_t>> next_index_;
};

// The channel under `key`, with the invalid-args text when the value is not a channel.
Result<Channel> arg_channel(const CommandCall& call, std::string_view key);

}  // namespace bw::ipc
