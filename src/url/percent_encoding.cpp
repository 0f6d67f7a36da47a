/*
 * Builds one 256-entry lookup table per EncodeSet at compile time, each made from the table it
 * extends plus a few extra ASCII characters. must_encode and append_encoded look each byte up in
 * the table for the chosen set. percent_decode undoes "%XX" escapes with no regard to any set.
 */
#include "url/percent_encoding.h"

#include <array>

#include "core/ascii.h"

namespace bw::url {
namespace {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet with(ByteSet set, std::string_view extra) {
    for (const char ch : extra) set[static_cast<unsigned char>(ch)] = true;
    return set;
}

constexpr ByteSet c0_control_set() {
    ByteSet set{};
    // Bytes below 0x20, DEL (0x7F) and every byte from 0x80 up are marked, so each UTF-8
    // multi-byte sequence is escaped byte by byte.
    for (std::size_t byte = 0; byte < set.size(); ++byte) set[byte] = byte < 0x20 || byte > 0x7E;
    return set;
}

constexpr ByteSet c0_control = c0_control_set();
constexpr ByteSet fragment = with(c0_control, " \"<>`");
constexpr ByteSet query = with(c0_control, " \"#<>");
constexpr ByteSet special_query = with(query, "'");
constexpr ByteSet path = with(query, "?^`{}");
constexpr ByteSet userinfo = with(path, "/:;=@[\\]|");

constexpr const ByteSet& table(EncodeSet set) {
    switch (set) {
        case EncodeSet::C0Control: return c0_control;
        case EncodeSet::Fragment: return fragment;
        case EncodeSet::Query: return query;
        case EncodeSet::SpecialQuery: return special_query;
        case EncodeSet::Path: return path;
        case EncodeSet::Userinfo: return userinfo;
    }
    // Reached only for a value outside the enum; such a value is looked up in the userinfo table.
    return userinfo;
}

}  // namespace

bool must_encode(unsigned char byte, EncodeSet set) { return table(set)[byte]; }

void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
    if (!must_encode(byte, set)) {
        out += static_cast<char>(byte);
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    // High nibble, then low nibble; for example, byte 0xE9 gives digits[14] and digits[9], so the
    // output is "%E9".
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // high is read only when two bytes follow the "%", so text[i + 2] is in range. For
        // example, "%41" gives 4 * 16 + 1 = 65, which is "A". "%4g" makes low negative, so the "%"
        // is copied and "4g" is read as plain bytes.
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace bw::url
