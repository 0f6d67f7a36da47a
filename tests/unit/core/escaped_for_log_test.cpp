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
        {"C:\\ota\\n", "C:\\ota\\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(escaped_for_log(test.text), test.logged);
    }
}

}  // namespace
}  // namespace bw
