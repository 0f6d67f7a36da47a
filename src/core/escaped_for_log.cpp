#include "core/escaped_for_log.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace bw {
namespace {

bool is_continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The code point of the two- or three-byte UTF-8 sequence at `at`, and its length, when the text
// holds one there; the characters this escapes all have such a form.
std::optional<std::pair<char32_t, std::size_t>> code_point_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Leads below 0xC2 would be overlong two-byte forms, so they are not read.
    if (lead >= 0xC2 && lead <= 0xDF && is_continuation(text, at + 1)) {
        return std::pair{static_cast<char32_t>(((lead & 0x1F) << 6) | (text[at + 1] & 0x3F)), std::size_t{2}};
    }
    // is_continuation checks the index against the length, so a sequence cut off at the end reads
    // as no code point.
    if (lead >= 0xE0 && lead <= 0xEF && is_continuation(text, at + 1) && is_continuation(text, at + 2)) {
        const char32_t code_point = ((lead & 0x0F) << 12) | ((text[at + 1] & 0x3F) << 6) | (text[at + 2] & 0x3F);
        // Overlong forms and surrogates are not UTF-8.
        if (code_point < 0x800 || (code_point >= 0xD800 && code_point <= 0xDFFF)) return std::nullopt;
        return std::pair{code_point, std::size_t{3}};
    }
    return std::nullopt;
}

bool needs_escape(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 || code_point == 0x2029 ||
           code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

std::string escaped_for_log(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\t') {
            escaped += "\\t";
        } else if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += fmt::format("\\x{:02x}", byte);
        } else if (byte < 0x80) {
            escaped += static_cast<char>(byte);
        } else if (const auto character = code_point_at(text, at); character && needs_escape(character->first)) {
            escaped += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(character->first));
            at += character->second - 1;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

}  // namespace bw
