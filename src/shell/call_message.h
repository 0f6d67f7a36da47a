#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "ipc/command_call.h"
#include "shell/application.h"

namespace bw {

class CommandRouter;

inline constexpr std::string_view malformed_call_text = "the call was refused: malformed call";
// Far beyond what any command takes; it bounds the recursion of everything that later walks
// the arguments.
inline constexpr int max_call_nesting = 256;
inline constexpr std::string_view nested_too_deeply_text = "the call was refused: nested deeper than 256 levels";

// The run's call key as the bridge writes it: exactly 32 lower-case hex digits.
std::optional<CallKey> parse_call_key(std::string_view hex);

// A POST from the bridge: [head length, 4 bytes little-endian][head JSON][byte parts…].
struct PostedCall {
    std::string_view head;
    std::span<const std::uint8_t> byte_parts;
};
Result<PostedCall> split_posted_call(std::span<const std::uint8_t> body);

// Decodes a call as the bridge sends it, a JSON head
// {"key":…,"cmd":…,"raw":bool,"blobs":[byte-part lengths],"args":…} with the byte parts listed
// in "blobs", and routes it. `call` brings the caller, the reply and the page post; every refusal
// goes through its reply. A head that is not an object with a text "cmd" is malformed; then a
// missing or wrong key is refused before anything else of the head is looked at.
void route_call_message(const CommandRouter& router, std::string_view head,
                        std::span<const std::uint8_t> byte_parts, ipc::CommandCall call);

}  // namespace bw
