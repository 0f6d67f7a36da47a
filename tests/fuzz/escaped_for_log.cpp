// Any bytes as a text written into a log line. The line holds no byte below 0x20 and no DEL, and
// in UTF-8 no C1 control, line or paragraph separator or bidirectional control; and every
// backslash in it starts an escape, so that reading the escapes back gives the text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/escaped_for_log.h"

namespace {

// Accepts 1 to 6 lowercase hex digits and nothing else, so the escaper must write lowercase; for
// example, "1f" gives 1×16+15 = 31. Six digits at most keep the value far from overflowing.
std::optional<unsigned> hex_value(std::string_view digits) {
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// Handles only the code points 0x80 to 0xFFFF that read_back lets through: two bytes below 0x800,
// otherwise three. For example, 0x85 becomes 0xC0|2 = C2 and then 0x80|5 = 85.
void append_utf8(std::string& out, unsigned code_point) {
    if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code_point & 0x3F));
}

// Returns nullopt for an unknown escape or a trailing backslash, and the fuzz target treats that
// as a failure.
std::optional<std::string> read_back(std::string_view line) {
    std::string text;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '\\') {
            text += line[at];
            continue;
        }
        if (++at == line.size()) return std::nullopt;
        const char kind = line[at];
        if (kind == '\\' || kind == 't' || kind == 'n' || kind == 'r') {
            text += kind == '\\' ? '\\' : kind == 't' ? '\t' : kind == 'n' ? '\n' : '\r';
        } else if (kind == 'x') {
            const auto value = hex_value(line.substr(at + 1, 2));
            if (!value) return std::nullopt;
            text += static_cast<char>(*value);
            // Together with the loop's ++at, this moves past the two digits.
            at += 2;
        } else if (kind == 'u' && at + 1 < line.size() && line[at + 1] == '{') {
            const auto close = line.find('}', at);
            const auto value =
                close == std::string_view::npos ? std::nullopt : hex_value(line.substr(at + 2, close - at - 2));
            // Values below 0x80 would have been written as plain bytes or \x escapes, and
            // append_utf8 cannot write anything above 0xFFFF.
            if (!value || *value < 0x80 || *value > 0xFFFF) return std::nullopt;
            append_utf8(text, *value);
            at = close;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

bool is_forbidden(std::string_view line, std::size_t at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // Returns 0 past the end, so a cut-off sequence never matches.
    const auto next = [&](std::size_t offset) {
        return at + offset < line.size() ? static_cast<unsigned char>(line[at + offset]) : 0;
    };
    // C2 80 to C2 9F are U+0080 to U+009F, the C1 controls.
    if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
    // D8 9C is U+061C, a bidirectional mark.
    if (byte == 0xD8 && next(1) == 0x9C) return true;
    // Covers U+200E and U+200F, and U+2028 to U+202E: the line and paragraph separators and the
    // embedding and override controls.
    if (byte == 0xE2 && next(1) == 0x80) {
        return next(2) == 0x8E || next(2) == 0x8F || (next(2) >= 0xA8 && next(2) <= 0xAE);
    }
    // E2 81 A6 to A9 are U+2066 to U+2069, the isolate controls.
    return byte == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string line = bw::escaped_for_log(text);
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (is_forbidden(line, at)) std::abort();
    }
    // A nullopt from read_back compares unequal to the text, so an unreadable line also aborts.
    if (read_back(line) != text) std::abort();
    return 0;
}
