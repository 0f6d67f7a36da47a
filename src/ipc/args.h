#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ipc/command_call.h"

namespace bw::ipc {

// Readers of one argument key of a call, each failing with the channel's invalid-args text:
// "invalid args `<key>` for command `<command>`: <reason>".
Result<std::string> arg_string(const CommandCall& call, std::string_view key);
Result<std::uint64_t> arg_u64(const CommandCall& call, std::string_view key);
Result<bool> arg_bool(const CommandCall& call, std::string_view key);
// Any JSON value, null included; only a missing key fails.
Result<Json> arg_value(const CommandCall& call, std::string_view key);
// A JSON object; a missing key or null gives nullopt.
Result<std::optional<Json>> arg_optional_object(const CommandCall& call, std::string_view key);
// Bytes sent raw, or as a list of byte values.
Result<Bytes> arg_bytes(const CommandCall& call, std::string_view key);

// How a JSON value is described when it has the wrong type, e.g. "integer `5`", "null".
std::string describe_json_value(const Json& value);

}  // namespace bw::ipc
