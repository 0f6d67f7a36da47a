/*
 * Picks the charset parameter out of a Content-Type value by parsing the whole value with a reader
 * that consumes its text from the front. The type and subtype must be tokens joined by a slash,
 * and each parameter after a semicolon must be a token, an equals sign and a token or quoted
 * string. Any misstep gives nullopt rather than a partial answer.
 */
#include "ota_updater/ota_media_type.h"

#include <algorithm>
#include <string_view>

#include "core/ascii.h"

namespace bw::ota_updater {
namespace {

bool is_token_char(char c) {
    constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           others.find(c) != std::string_view::npos;
}

// Tab and the bytes 0x20 to 0x7E only, so any other control byte or byte of 0x80 and above rejects
// the whole value.
bool is_header_value_char(char c) { return c == '\t' || (c >= ' ' && c <= '~'); }

// Reads from the front of `text` as it goes; every reader answers whether it found its part.
class MediaTypeReader {
public:
    explicit MediaTypeReader(std::string_view text) : text_(text) {}

    bool at_end() const { return text_.empty(); }

    void skip_whitespace() {
        while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\t')) text_.remove_prefix(1);
    }

    bool consume(char c) {
        if (text_.empty() || text_.front() != c) return false;
        text_.remove_prefix(1);
        return true;
    }

    std::optional<std::string_view> token() {
        // Takes the longest run of token characters; an empty run leaves the text untouched and
        // gives nullopt.
        const auto end = std::find_if_not(text_.begin(), text_.end(), is_token_char);
        const auto length = static_cast<std::size_t>(end - text_.begin());
        if (length == 0) return std::nullopt;
        const std::string_view found = text_.substr(0, length);
        text_.remove_prefix(length);
        return found;
    }

    // A quoted string with its backslash escapes resolved.
    std::optional<std::string> quoted_string() {
        if (!consume('"')) return std::nullopt;
        std::string value;
        while (!text_.empty()) {
            const char c = text_.front();
            text_.remove_prefix(1);
            if (c == '"') return value;
            // A backslash keeps whichever character follows it, so the quoted text a\"b gives a"b;
            // a backslash at the very end, like a missing closing quote, gives nullopt.
            if (c == '\\') {
                if (text_.empty()) return std::nullopt;
                value += text_.front();
                text_.remove_prefix(1);
            } else {
                value += c;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> parameter_value() {
        if (!text_.empty() && text_.front() == '"') return quoted_string();
        if (auto value = token()) return std::string(*value);
        return std::nullopt;
    }

private:
    std::string_view text_;
};

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
    if (!std::all_of(content_type.begin(), content_type.end(), is_header_value_char)) return std::nullopt;

    MediaTypeReader reader(content_type);
    reader.skip_whitespace();
    // No whitespace may stand around the slash, so "text / html" fails here; whitespace is skipped
    // only at the start and around each semicolon.
    if (!reader.token() || !reader.consume('/') || !reader.token()) return std::nullopt;

    std::optional<std::string> charset;
    for (;;) {
        reader.skip_whitespace();
        if (reader.at_end()) return charset;
        if (!reader.consume(';')) return std::nullopt;
        reader.skip_whitespace();
        // A list may end in a separator with nothing after it.
        if (reader.at_end()) return charset;
        const auto name = reader.token();
        // Whitespace between the name and the equals sign, or right after it, makes the value
        // fail.
        if (!name || !reader.consume('=')) return std::nullopt;
        // For text/html; charset="UTF-8"; Charset=x the first value, UTF-8 without its quotes and
        // with its case untouched, is kept, yet the later parameters are still parsed and can
        // still make the whole value fail.
        auto value = reader.parameter_value();
        if (!value) return std::nullopt;
        // The first charset parameter counts.
        if (!charset && equal_ignoring_ascii_case(*name, "charset")) charset = std::move(value);
    }
}

}  // namespace bw::ota_updater
