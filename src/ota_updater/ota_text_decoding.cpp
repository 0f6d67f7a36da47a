#include "ota_updater/ota_text_decoding.h"

#include <utility>

#include "ota_updater/ota_encoding_labels.h"
#include "ota_updater/ota_legacy_decoding.h"
#include "ota_updater/ota_media_type.h"
#include "ota_updater/utf8.h"

namespace bw::ota_updater {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::string_view encoding_of(const std::optional<std::string>& content_type) {
    if (!content_type) return "UTF-8";
    const auto charset = charset_parameter(*content_type);
    if (!charset) return "UTF-8";
    return encoding_for_label(*charset).value_or("UTF-8");
}

// The encoding a byte-order mark selects, and the mark's length; nullopt without one.
std::optional<std::pair<std::string_view, std::size_t>> sniff_byte_order_mark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::pair{std::string_view("UTF-8"), std::size_t{3}};
    if (bytes.starts_with("\xFE\xFF")) return std::pair{std::string_view("UTF-16BE"), std::size_t{2}};
    if (bytes.starts_with("\xFF\xFE")) return std::pair{std::string_view("UTF-16LE"), std::size_t{2}};
    return std::nullopt;
}

// ASCII stays; the bytes 0x80 to 0xFF map to U+F780 to U+F7FF.
std::string decode_x_user_defined(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            text += byte;
        } else {
            append_utf8(text, 0xF780u + (value - 0x80u));
        }
    }
    return text;
}

}  // namespace

std::string decode_body(const std::optional<std::string>& content_type, std::string_view bytes) {
    std::string_view encoding = encoding_of(content_type);
    if (const auto mark = sniff_byte_order_mark(bytes)) {
        encoding = mark->first;
        bytes.remove_prefix(mark->second);
    }
    if (encoding == "UTF-8") return utf8_lossy(bytes);
    // The replacement encoding stands for encodings that are unsafe to decode at all.
    if (encoding == "replacement") return std::string(bytes.empty() ? "" : replacement_character);
    if (encoding == "x-user-defined") return decode_x_user_defined(bytes);
    return decode_legacy(encoding, bytes);
}

}  // namespace bw::ota_updater
