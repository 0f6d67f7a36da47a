#include "core/redact_credentials.h"

namespace bw {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string redacted_word(std::string_view word) {
    const std::size_t at = word.rfind('@');
    if (at == std::string_view::npos) return std::string(word);
    const std::size_t separator = word.substr(0, at).find("://");
    std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
    // Brackets around a bare "user:password@host" stay.
    while (separator == std::string_view::npos && start < at && (word[start] == '(' || word[start] == '<')) ++start;
    return std::string(word.substr(0, start)) + std::string(word.substr(at + 1));
}

}  // namespace

std::string redact_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_space(c)) {
            out += c;
            ++at;
            continue;
        }
        std::size_t end = at;
        if (c == '\'' || c == '"') {
            // Up to the last quote of its kind: a quote inside the value does not end it.
            const std::size_t close = text.rfind(c);
            if (close > at) {
                out += c;
                out += redacted_word(text.substr(at + 1, close - at - 1));
                at = close;
                continue;  // the closing quote starts the next word
            }
        }
        while (end < text.size() && !is_space(text[end])) ++end;
        out += redacted_word(text.substr(at, end - at));
        at = end;
    }
    return out;
}

}  // namespace bw
