#include "core/escaped_for_log.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

TEST(EscapedForLog, WritesEveryControlCharacterAsAnEscape) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"http://example.com/app.js?a=b", "http://example.com/app.js?a=b"},
        {"", ""},
        {"a\nb", "a\\nb"},
        {"a\r\n[ota] forged", "a\\r\\n[ota] forged"},
        {"tab\there", "tab\\there"},
        {"nul\0end"s, "nul\\x00end"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        // C1 controls in UTF-8; the characters around them stay as they are.
        {"csi\xc2\x9b" "2J", "csi\\u{9b}2J"},
        {"nel\xc2\x85", "nel\\u{85}"},
        {"\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac", "\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac"},
        // Not UTF-8, and no control character: kept.
        {"\xc2", "\xc2"},
        {"\xff\x80", "\xff\x80"},
        // A backslash of the text itself is escaped, so "\\n" in an address never reads as a line end.
        {"C:\\ota\\n", "C:\\\\ota\\\\n"},
        {"a\\nb\n", "a\\\\nb\\n"},
        // Line and paragraph separators, and every bidirectional control.
        {"a\xe2\x80\xa8[ota] forged", "a\\u{2028}[ota] forged"},
        {"a\xe2\x80\xa9" "b", "a\\u{2029}b"},
        {"evil\xe2\x80\xaegpj.js", "evil\\u{202e}gpj.js"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u{200e}\\u{200f}\\u{61c}"},
        // Their neighbours are text: zero-width joiner, ellipsis, word joiner, and a character
        // with a separator's last two bytes.
        {"\xe2\x80\x8d\xe2\x80\xa6\xe2\x81\xa0\xe3\x80\xa8", "\xe2\x80\x8d\xe2\x80\xa6\xe2\x81\xa0\xe3\x80\xa8"},
        // A separator cut short, or spelt overlong, is not UTF-8: kept.
        {"\xe2\x80", "\xe2\x80"},
        {"\xe0\x80\xa8", "\xe0\x80\xa8"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(escaped_for_log(test.text), test.logged);
    }
}

}  // namespace
}  // namespace bw
