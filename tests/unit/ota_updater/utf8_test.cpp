/*
 * Tests three UTF-8 helpers: is_valid_utf8, which accepts only well-formed UTF-8; utf8_lossy,
 * which replaces each maximal invalid subpart with U+FFFD; and append_utf8, which encodes one code
 * point. The cases sit on the edges of each sequence length and of the ranges UTF-8 forbids.
 */
#include "ota_updater/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;

TEST(Utf8Validation, AcceptsWellFormedAndRefusesEveryMalformedKind) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // NUL and a byte-order mark count as ordinary text. The invalid cases cover overlong forms,
    // surrogates from U+D800 to U+DFFF, values above U+10FFFF, impossible lead bytes, stray
    // continuation bytes, and sequences cut off or broken by ASCII.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with CR LF", "a\r\nb\n", true},
        {"NUL byte", "a\0b"s, true},
        {"byte-order mark kept as text", "\xEF\xBB\xBF{}", true},
        {"two-byte e acute", "caf\xC3\xA9", true},
        {"three-byte euro", "\xE2\x82\xAC", true},
        {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
        {"first after surrogates U+E000", "\xEE\x80\x80", true},
        {"four-byte emoji", "\xF0\x9F\x98\x80", true},
        {"highest U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong two-byte C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"surrogate U+D800", "\xED\xA0\x80", false},
        {"surrogate U+DFFF", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"lone FF", "ok\xFF", false},
        {"Latin-1 e acute before a letter", "caf\xE9s", false},
        {"stray continuation at start", "\x80" "abc", false},
        {"stray continuation after a sequence", "\xC3\xA9\xA9", false},
        {"two-byte cut off at end", "abc\xC3", false},
        {"four-byte cut off at end", "\xF0\x9F\x98", false},
        {"three-byte broken by ASCII", "\xE2\x28\xA1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // A cut-off sequence counts as one subpart, while a surrogate gives three because its second
    // byte cannot follow its lead; bytes already valid pass through unchanged.
    const Case cases[] = {
        {"valid text unchanged", "/home/caf\xC3\xA9/ota", "/home/caf\xC3\xA9/ota"},
        {"lone byte", "a\xFF" "b", "a" + replacement + "b"},
        {"cut-off sequence is one subpart", "a\xE2\x82", "a" + replacement},
        {"surrogate is three subparts", "\xED\xA0\x80", replacement + replacement + replacement},
        {"valid sequence after a broken one", "\xE2\x82\xC3\xA9", replacement + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.name;
    }
}

TEST(Utf8Append, WritesEachLengthUpToItsLastCodePoint) {
    // Each pair sits where the encoded length changes: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
    // 0x10000, up to 0x10FFFF, the last code point.
    const struct {
        char32_t code_point;
        std::string bytes;
    } cases[] = {
        {0x00, "\0"s},          {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},    {0x800, "\xE0\xA0\x80"}, {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // Appending after an existing "a" shows the helper adds to the text rather than replacing
        // it.
        std::string text = "a";
        append_utf8(text, c.code_point);
        EXPECT_EQ(text, "a" + c.bytes) << std::hex << static_cast<unsigned>(c.code_point);
    }
}

}  // namespace
}  // namespace bw::ota_updater
