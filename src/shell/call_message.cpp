/*
 * Decodes a call posted by the bridge and hands it to the CommandRouter. split_posted_call cuts
 * the body into the JSON head and the byte parts behind it. route_call_message parses the head
 * under a depth limit, checks the name and then the key, and only then builds the payload. The
 * payload is either one raw byte part or the "args" JSON with its byte markers replaced by binary
 * values.
 */
#include "shell/call_message.h"

#include <vector>

#include "shell/command_router.h"

namespace bw {
namespace {

// A dropped value simply vanishes from fields, so the parse result alone cannot show that
// something was cut; too_deep keeps that fact.
struct ParsedHead {
    Json fields;
    bool too_deep = false;
};

ParsedHead parse_head(std::string_view text) {
    ParsedHead parsed;
    // The parser keeps a stack of its own and never recurses; the limit is for what comes after.
    const auto limit_depth = [&parsed](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // Only openings count: a scalar passes at any depth, and an object or array opens only
        // while depth is below max_call_nesting.
        if (!opens || depth < max_call_nesting) return true;
        parsed.too_deep = true;
        return false;  // drops the value without building it
    };
    // With exceptions off, text that is not JSON gives a discarded value, which is not an object
    // and is refused as malformed.
    parsed.fields = Json::parse(text.begin(), text.end(), limit_depth, false);
    return parsed;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<CallKey> key_of(const Json& head) {
    const auto found = head.find("key");
    if (found == head.end() || !found->is_string()) return std::nullopt;
    return parse_call_key(found->get_ref<const std::string&>());
}

// The byte parts that "blobs" lists, cut from what followed the head.
Result<std::vector<Bytes>> cut_byte_parts(const Json& head, std::span<const std::uint8_t> byte_parts) {
    std::vector<Bytes> parts;
    const auto lengths = head.find("blobs");
    if (lengths == head.end()) return parts;
    if (!lengths->is_array()) return fail(std::string(malformed_call_text));
    for (const Json& length : *lengths) {
        // Each length is checked against what is left, so lengths that together run past the end
        // fail. For example, 10 bytes with blobs [6, 6] takes 6 and then fails, since 6 exceeds
        // the 4 that remain. Bytes after the last listed part are left unused.
        if (!length.is_number_unsigned() || length.get<std::uint64_t>() > byte_parts.size()) {
            return fail(std::string(malformed_call_text));
        }
        const auto size = static_cast<std::size_t>(length.get<std::uint64_t>());
        parts.emplace_back(byte_parts.begin(), byte_parts.begin() + static_cast<std::ptrdiff_t>(size));
        byte_parts = byte_parts.subspan(size);
    }
    return parts;
}

// Puts the byte parts back where the bridge took them out: {"__bwBytes": n} stands for part n.
// The head's nesting limit bounds the recursion.
void restore_byte_members(Json& value, std::vector<Bytes>& parts) {
    if (value.is_object()) {
        const auto marker = value.find("__bwBytes");
        // Only an object whose single member is a whole-number __bwBytes counts as a marker. An
        // index past the parts leaves the marker object as it is, and in either case its contents
        // are not searched further.
        if (value.size() == 1 && marker != value.end() && marker->is_number_unsigned()) {
            const auto index = marker->get<std::uint64_t>();
            if (index < parts.size()) value = Json::binary(std::move(parts[static_cast<std::size_t>(index)]));
            return;
        }
        for (auto& [key, member] : value.items()) restore_byte_members(member, parts);
    } else if (value.is_array()) {
        for (auto& element : value) restore_byte_members(element, parts);
    }
}

Result<ipc::Payload> payload_of(Json& head, std::span<const std::uint8_t> byte_parts) {
    auto parts = cut_byte_parts(head, byte_parts);
    if (!parts) return std::move(parts).error();
    bool raw = false;
    if (const auto flag = head.find("raw"); flag != head.end()) {
        if (!flag->is_boolean()) return fail(std::string(malformed_call_text));
        raw = flag->get<bool>();
    }
    // A raw call's payload is the first byte part, or empty bytes when none were listed; args is
    // then not read, and any further parts are dropped.
    if (raw) return ipc::Payload(parts->empty() ? Bytes{} : std::move(parts->front()));
    const auto found = head.find("args");
    Json args = found != head.end() ? std::move(*found) : Json::object();
    restore_byte_members(args, *parts);
    return ipc::Payload(std::move(args));
}

}  // namespace

std::optional<CallKey> parse_call_key(std::string_view hex) {
    CallKey key{};
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hex_digit(hex[2 * i]);
        const int low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make a byte, with the first as the high half: "a5" gives 10 << 4 | 5 = 165.
        // Upper-case digits are refused.
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

Result<PostedCall> split_posted_call(std::span<const std::uint8_t> body) {
    if (body.size() < 4) return fail(std::string(malformed_call_text));
    // The head length is the first four bytes, lowest first: 05 00 00 00 gives 5, so the head is
    // bytes 4 to 8 and the byte parts start at 9.
    const std::uint32_t head_length = static_cast<std::uint32_t>(body[0]) | static_cast<std::uint32_t>(body[1]) << 8 |
                                      static_cast<std::uint32_t>(body[2]) << 16 |
                                      static_cast<std::uint32_t>(body[3]) << 24;
    // Subtracting rather than adding keeps the check from wrapping, since body.size() is at least
    // 4 here.
    if (body.size() - 4 < head_length) return fail(std::string(malformed_call_text));
    const std::span<const std::uint8_t> head = body.subspan(4, head_length);
    return PostedCall{std::string_view(reinterpret_cast<const char*>(head.data()), head.size()),
                      body.subspan(4 + head_length)};
}

void route_call_message(const CommandRouter& router, std::string_view head_text,
                        std::span<const std::uint8_t> byte_parts, ipc::CommandCall call) {
    ParsedHead head = parse_head(head_text);
    Json& fields = head.fields;
    const auto name = fields.find("cmd");
    if (!fields.is_object() || name == fields.end() || !name->is_string()) {
        return call.reply.reject(std::string(malformed_call_text));
    }
    const std::optional<CallKey> key = key_of(fields);
    // route checks the key again. This earlier check keeps depth and payload errors from being
    // reported to a call that lacks the key.
    if (!key || !router.accepts_key(*key)) return call.reply.reject(std::string(invalid_call_key_text));
    if (head.too_deep) return call.reply.reject(std::string(nested_too_deeply_text));
    auto payload = payload_of(fields, byte_parts);
    if (!payload) return call.reply.reject(std::move(payload).error().message);
    call.name = name->get<std::string>();
    call.payload = std::move(*payload);
    router.route(std::move(call), *key);
}

}  // namespace bw
