/*
 * Tests decode_body, which turns a response body into UTF-8 text using the charset parameter of a
 * Content-Type value. The results are checked against the WHATWG Encoding Standard's data, read
 * through the fixture header. The single-byte test builds each expected text from the standard's
 * index files. The other tests use hand-written bytes for multi-byte and UTF-16 text, malformed
 * input, byte-order marks, missing labels and the special encodings.
 */
#include "ota_updater/ota_text_decoding.h"

#include <gtest/gtest.h>

#include <cctype>

#include "ota_updater/utf8.h"
#include "whatwg_encoding_fixture.h"

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;

// Encodes one code point with the library's own append_utf8, which utf8_test checks separately.
std::string utf8(char32_t code_point) {
    std::string text;
    append_utf8(text, code_point);
    return text;
}

// Index files are named by the lower-cased encoding name; the cast to unsigned char keeps
// std::tolower defined for bytes above 0x7F.
std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string with_charset(const std::string& label) { return "text/plain; charset=" + label; }

const std::string replacement = "\xEF\xBF\xBD";

TEST(OtaTextDecoding, EverySingleByteEncodingDecodesEachByteByItsIndex) {
    int checked = 0;
    for (const auto& encoding : whatwg_encoding::encodings()) {
        // Only the legacy single-byte group is checked here, since each of its encodings maps
        // every byte through a single index.
        if (encoding.heading != "Legacy single-byte encodings") continue;
        SCOPED_TRACE(encoding.name);
        // ISO-8859-8-I differs from ISO-8859-8 in how text runs, not in its bytes.
        const auto index = whatwg_encoding::index(encoding.name == "ISO-8859-8-I" ? "iso-8859-8"
                                                                                 : lower_case(encoding.name));
        ASSERT_FALSE(index.empty());
        std::string bytes;
        std::string expected;
        // Builds all 256 bytes in order, with the expected text alongside. Bytes below 0x80 stand
        // for themselves. A byte from 0x80 up is looked up at pointer byte - 0x80, so 0x80 is
        // pointer 0 and 0xFF is pointer 127, and a pointer missing from the index must decode to
        // U+FFFD.
        for (unsigned byte = 0; byte < 256; ++byte) {
            bytes += static_cast<char>(byte);
            const auto found = index.find(byte - 0x80);
            expected += byte < 0x80 ? utf8(byte) : found == index.end() ? replacement : utf8(found->second);
        }
        // A leading NUL keeps the bytes from looking like a byte-order mark.
        EXPECT_EQ(decode_body(with_charset(encoding.labels.front()), bytes), expected);
        ++checked;
    }
    // The count fails the test if a fixture or heading change makes the loop check fewer encodings
    // than expected.
    EXPECT_EQ(checked, 28);
}

// Several labels are aliases the decoder must resolve to their encoding; the plain utf-16 label
// decodes as little-endian, and a surrogate pair becomes one four-byte UTF-8 character.
TEST(OtaTextDecoding, MultiByteAndUtf16EncodingsDecodeTheirText) {
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {"sjis", "A\xB1\x82\xA0", "Aｱあ"},
        {"euc-jp", "\xC6\xFC\xCB\xDC\xB8\xEC", "日本語"},
        {"iso-2022-jp", "\x1B$B\x46\x7C\x4B\x5C\x38\x6C\x1B(Bx", "日本語x"},
        {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
        {"gbk", "\xD6\xD0\xCE\xC4", "中文"},
        {"gb18030", "\xD6\xD0\x81\x30\x81\x30", "中\u0080"},
        {"big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"utf-16le", "h\0i\0"s, "hi"},
        {"utf-16be", "\0h\0i"s, "hi"},
        {"utf-16", "h\0\x3D\xD8\x00\xDE"s, "h😀"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(decode_body(with_charset(test.label), test.bytes), test.text);
    }
}

// Each maximal invalid subpart becomes one U+FFFD. A cut-off sequence gives one, while an overlong
// or surrogate form gives one per byte, as its second byte is already out of range. In UTF-16 an
// unpaired surrogate or a trailing odd byte gives one, and the code unit after a lone high
// surrogate is still decoded, possibly as the start of a pair. An unmapped single byte also gives
// one.
TEST(OtaTextDecoding, MalformedInputBecomesReplacementCharacters) {
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"utf-8", "a\xFF" "b", "a" + replacement + "b"},
        {"utf-8", "\xC3", replacement},
        {"utf-8", "\xE2\x82" "x", replacement + "x"},
        {"utf-8", "\xF0\x80\x80", replacement + replacement + replacement},
        {"utf-8", "\xED\xA0\x80", replacement + replacement + replacement},
        {"shift_jis", "a\x81", "a" + replacement},
        {"euc-kr", "\xC7", replacement},
        {"utf-16le", "h\0i"s, "h" + replacement},
        {"utf-16le", "\x3D\xD8" "a\0"s, replacement + "a"},
        {"utf-16le", "\x3D\xD8\x3D\xD8\x00\xDE"s, replacement + "\U0001F600"},
        {"utf-16le", "\x00\xDE" "a\0"s, replacement + "a"},
        {"utf-16le", "a\0\x3D\xD8"s, "a" + replacement},
        {"utf-16be", "\xD8\x3D\xDE\x00\xD8\x3D"s, "\U0001F600" + replacement},
        {"windows-1253", "\xAA", replacement},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(decode_body(with_charset(test.label), test.bytes), test.text);
    }
}

// A UTF-8, UTF-16LE or UTF-16BE mark at the very start picks the encoding, whatever the label says
// and even for the replacement encoding, and is dropped from the text; with no Content-Type at all
// the mark still applies.
TEST(OtaTextDecoding, AByteOrderMarkOverridesTheLabelAndIsRemoved) {
    const struct {
        std::optional<std::string> content_type;
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::nullopt, "\xEF\xBB\xBF" "abc", "abc"},
        {with_charset("utf-8"), "\xFF\xFEh\0i\0"s, "hi"},
        {with_charset("windows-1252"), "\xFE\xFF\0h\0i"s, "hi"},
        {with_charset("shift_jis"), "\xEF\xBB\xBF\xE6\x97\xA5", "日"},
        {with_charset("utf-16be"), "\xEF\xBB\xBF" "ab", "ab"},
        {with_charset("iso-2022-kr"), "\xEF\xBB\xBF" "abc", "abc"},
        // Only the first mark goes, and only at the start.
        {with_charset("utf-8"), "\xEF\xBB\xBF\xEF\xBB\xBFx", "\uFEFFx"},
        {with_charset("utf-8"), "a\xEF\xBB\xBF", "a\uFEFF"},
        {with_charset("utf-8"), "\xEF\xBB", replacement},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.content_type.value_or("(none)"));
        EXPECT_EQ(decode_body(test.content_type, test.bytes), test.text);
    }
}

TEST(OtaTextDecoding, WithoutAUsableLabelTheBodyIsUtf8) {
    // Each of these lacks a charset the decoder can use: no header, no parameter, an unknown name,
    // a non-ASCII value or an empty quoted one. Each falls back to UTF-8, with replacement for bad
    // bytes.
    const std::optional<std::string> content_types[] = {
        std::nullopt,         "text/plain",        "application/json",        with_charset("no-such-encoding"),
        "text/plain; charset", "not a media type", "text/plain; charset=\xE9", with_charset("\"\""),
    };
    for (const auto& content_type : content_types) {
        SCOPED_TRACE(content_type.value_or("(none)"));
        EXPECT_EQ(decode_body(content_type, "caf\xC3\xA9 \xFF"), "café " + replacement);
    }
}

// The replacement encoding ignores the bytes: a non-empty body becomes exactly one U+FFFD, while
// an empty body stays empty.
TEST(OtaTextDecoding, TheReplacementEncodingTurnsABodyIntoOneReplacementCharacter) {
    EXPECT_EQ(decode_body(with_charset("iso-2022-kr"), "plain ASCII"), replacement);
    EXPECT_EQ(decode_body(with_charset("hz-gb-2312"), "\xFF\xFF\xFF"), replacement);
    EXPECT_EQ(decode_body(with_charset("iso-2022-kr"), ""), "");
}

TEST(OtaTextDecoding, XUserDefinedMapsHighBytesToPrivateUse) {
    // Bytes below 0x80 stay ASCII, and each byte from 0x80 up maps to U+F780 plus (byte - 0x80),
    // so 0x80 gives U+F780 and 0xFF gives U+F7FF.
    EXPECT_EQ(decode_body(with_charset("x-user-defined"), "a\x80\xFF"), "a\uF780\uF7FF");
}

TEST(OtaTextDecoding, AnEmptyBodyIsTheEmptyText) {
    // An empty body must give empty text for each decoder kind, with no replacement character for
    // the missing input.
    for (const char* label : {"utf-8", "windows-1252", "shift_jis", "utf-16le", "x-user-defined"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(decode_body(with_charset(label), ""), "");
    }
}

}  // namespace
}  // namespace bw::ota_updater
