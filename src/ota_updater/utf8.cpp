#include "ota_updater/utf8.h"

#include <cstdint>

namespace bw::ota_updater {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 with `invalid_length` set to the bytes that
// form its maximal invalid subpart (at least one).
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& invalid_length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    invalid_length = 1;
    if (lead < 0x80) return 1;

    std::size_t length = 0;
    // The second byte's range narrows after some leads, which rules out overlong forms,
    // surrogates and values above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const std::uint8_t next = byte(at + i);
        const bool in_range = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!in_range) return 0;
        invalid_length = i + 1;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t invalid_length = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at, invalid_length);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t invalid_length = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at, invalid_length);
        if (length == 0) {
            text += replacement_character;
            at += invalid_length;
        } else {
            text += bytes.substr(at, length);
            at += length;
        }
    }
    return text;
}

void append_utf8(std::string& text, char32_t code_point) {
    const auto unit = [&](char32_t bits) { text += static_cast<char>(bits); };
    if (code_point < 0x80) {
        unit(code_point);
    } else if (code_point < 0x800) {
        unit(0xC0 | (code_point >> 6));
        unit(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        unit(0xE0 | (code_point >> 12));
        unit(0x80 | ((code_point >> 6) & 0x3F));
        unit(0x80 | (code_point & 0x3F));
    } else {
        unit(0xF0 | (code_point >> 18));
        unit(0x80 | ((code_point >> 12) & 0x3F));
        unit(0x80 | ((code_point >> 6) & 0x3F));
        unit(0x80 | (code_point & 0x3F));
    }
}

}  // namespace bw::ota_updater
