/*
 * Reads typed arguments for command handlers out of a call's payload. Each reader returns the
 * value or a failure in the shared "invalid args `<key>` for command `<name>`: <reason>" form.
 * find_key does the common work: a bytes payload or a missing key fails before any type check. The
 * readers then check the JSON type, and wrong_type names what was found through
 * describe_json_value.
 */
#include "ipc/args.h"

#include <fmt/format.h>

namespace bw::ipc {
namespace {

Error invalid_args(const CommandCall& call, std::string_view key, std::string_view reason) {
    return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, reason));
}

Error wrong_type(const CommandCall& call, std::string_view key, const Json& found,
                 std::string_view expected) {
    return invalid_args(call, key,
                        fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected));
}

// The value under `key`, or the missing-key / bytes-payload failure.
Result<const Json*> find_key(const CommandCall& call, std::string_view key) {
    // A buffer passed as the whole argument has no keys, so every keyed read fails with a text
    // that says so.
    if (std::holds_alternative<Bytes>(call.payload)) {
        return invalid_args(call, key,
                            fmt::format("command {} expected a value for key {} but the IPC call used a "
                                        "bytes payload",
                                        call.name, key));
    }
    const Json& args = std::get<Json>(call.payload);
    // A payload that is JSON but not an object is reported the same way as a missing key.
    if (args.is_object()) {
        if (auto it = args.find(key); it != args.end()) return &*it;
    }
    return invalid_args(call, key, fmt::format("command {} missing required key {}", call.name, key));
}

}  // namespace

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
        // dump() adds quotes and escapes, so the text abc is described as: string "abc".
        case Json::value_t::string: return fmt::format("string {}", value.dump());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        // A discarded value falls out of the switch and is described as "unknown value".
        case Json::value_t::discarded: break;
    }
    return "unknown value";
}

Result<std::string> arg_string(const CommandCall& call, std::string_view key) {
    auto found = find_key(call, key);
    if (!found) return std::move(found).error();
    const Json& value = **found;
    if (!value.is_string()) return wrong_type(call, key, value, "a string");
    return value.get<std::string>();
}

Result<std::uint64_t> arg_u64(const CommandCall& call, std::string_view key) {
    auto found = find_key(call, key);
    if (!found) return std::move(found).error();
    const Json& value = **found;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A non-negative value stored as a signed integer is also accepted. -1 fails as "invalid type:
    // integer `-1`, expected u64".
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return wrong_type(call, key, value, "u64");
}

Result<bool> arg_bool(const CommandCall& call, std::string_view key) {
    auto found = find_key(call, key);
    if (!found) return std::move(found).error();
    const Json& value = **found;
    if (!value.is_boolean()) return wrong_type(call, key, value, "a boolean");
    return value.get<bool>();
}

Result<Json> arg_value(const CommandCall& call, std::string_view key) {
    auto found = find_key(call, key);
    if (!found) return std::move(found).error();
    return **found;
}

Result<std::optional<Json>> arg_optional_object(const CommandCall& call, std::string_view key) {
    // Unlike the other readers, a bytes payload or a non-object payload gives nullopt rather than
    // a failure.
    if (const Json* args = std::get_if<Json>(&call.payload); args && args->is_object()) {
        auto it = args->find(key);
        if (it == args->end() || it->is_null()) return std::optional<Json>{};
        if (!it->is_object()) return wrong_type(call, key, *it, "a map");
        return std::optional<Json>{*it};
    }
    return std::optional<Json>{};
}

Result<Bytes> arg_bytes(const CommandCall& call, std::string_view key) {
    auto found = find_key(call, key);
    if (!found) return std::move(found).error();
    const Json& value = **found;
    // Binary values appear when the page embedded a buffer as a member of the object.
    if (value.is_binary()) return Bytes(value.get_binary().begin(), value.get_binary().end());
    if (!value.is_array()) return wrong_type(call, key, value, "a sequence");
    Bytes bytes;
    bytes.reserve(value.size());
    for (const Json& element : value) {
        // Each element must be an integer from 0 to 255. [1, 256] fails on 256 with "integer
        // `256`, expected u8", and a float such as 1.0 fails as well.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255) {
            return wrong_type(call, key, element, "u8");
        }
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

}  // namespace bw::ipc
