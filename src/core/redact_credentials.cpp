#include "core/redact_credentials.h"

#include <optional>

namespace bw {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// From after a leading "<scheme>://" (or from the start, past brackets) up to the last "@".
std::string redacted_word(std::string_view word) {
    const std::size_t at = word.rfind('@');
    if (at == std::string_view::npos) return std::string(word);
    std::size_t start = 0;
    while (start < at && (word[start] == '(' || word[start] == '<')) ++start;
    std::size_t scheme_end = start;
    while (scheme_end < at && is_scheme_char(word[scheme_end])) ++scheme_end;
    // Only a scheme opens "://": one inside a password does not move the start.
    if (scheme_end > start && word.substr(scheme_end, 3) == "://" && scheme_end + 3 <= at) start = scheme_end + 3;
    return std::string(word.substr(0, start)) + std::string(word.substr(at + 1));
}

bool opens_value(std::string_view text, std::size_t at) {
    if (!is_quote(text[at])) return false;
    if (at == 0) return true;
    const char before = text[at - 1];
    return is_space(before) || std::string_view("([{<=,").find(before) != std::string_view::npos;
}

bool may_close_value(std::string_view text, std::size_t at) {
    return at + 1 == text.size() || is_space(text[at + 1]) ||
           std::string_view(",.;:!?)]}>").find(text[at + 1]) != std::string_view::npos;
}

// The closing quote of the value that the quote at `open` opens. A quote that opens a value
// before any quote could close this one lies inside it (a password may hold " '").
std::optional<std::size_t> closing_quote(std::string_view text, std::size_t open) {
    const char quote = text[open];
    std::size_t from = open + 1;
    while (true) {
        std::size_t next_open = from;
        while (next_open < text.size() && !(text[next_open] == quote && opens_value(text, next_open))) ++next_open;
        std::optional<std::size_t> last_quote;
        std::optional<std::size_t> last_close;
        for (std::size_t at = open + 1; at < next_open; ++at) {
            if (text[at] != quote) continue;
            last_quote = at;
            if (may_close_value(text, at)) last_close = at;
        }
        if (last_close) return last_close;
        if (last_quote) return last_quote;
        if (next_open == text.size()) return std::nullopt;
        from = next_open + 1;
    }
}

}  // namespace

std::string redact_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_space(text[at])) {
            out += text[at++];
            continue;
        }
        if (opens_value(text, at)) {
            if (const auto close = closing_quote(text, at)) {
                out += text[at];
                out += redacted_word(text.substr(at + 1, *close - at - 1));
                out += text[*close];
                at = *close + 1;
                continue;
            }
        }
        // A word: up to a space, or to a quote that opens a value of its own.
        std::size_t end = at + 1;
        while (end < text.size() && !is_space(text[end]) && !(opens_value(text, end) && closing_quote(text, end))) {
            ++end;
        }
        out += redacted_word(text.substr(at, end - at));
        at = end;
    }
    return out;
}

}  // namespace bw
