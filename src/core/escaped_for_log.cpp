#include "core/escaped_for_log.h"

#include <fmt/format.h>

namespace bw {

std::string escaped_for_log(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (byte == '\t') {
            escaped += "\\t";
        } else if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += fmt::format("\\x{:02x}", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += fmt::format("\\u{{{:02x}}}", next);
            ++at;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

}  // namespace bw
