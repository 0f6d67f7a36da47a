#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "ota_updater/ota_text_decoding.h"
#include "ota_updater/utf8.h"
#include "whatwg_encoding_fixture.h"

namespace bw::ota_updater {
namespace {

using namespace std::string_literals;

std::string decode(const std::string& label, const std::string& bytes) {
    return decode_body("text/plain; charset=" + label, bytes);
}

std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (const unsigned value : values) bytes += static_cast<char>(value);
    return bytes;
}

std::string text_of(std::initializer_list<char32_t> code_points) {
    std::string text;
    for (const char32_t code_point : code_points) append_utf8(text, code_point);
    return text;
}

// The byte sequence that names a pointer, or nullopt where the encoding cannot reach it.
using PointerBytes = std::function<std::optional<std::string>(unsigned pointer)>;

// Rows of 190: trail bytes 0x40 to 0x7E, then 0x80 to 0xFE.
std::optional<std::string> gb18030_two_bytes(unsigned pointer) {
    const unsigned trail = pointer % 190;
    return bytes_of({pointer / 190 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x41)});
}

// Rows of 157: trail bytes 0x40 to 0x7E, then 0xA1 to 0xFE.
std::optional<std::string> big5_bytes(unsigned pointer) {
    const unsigned trail = pointer % 157;
    return bytes_of({pointer / 157 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x62)});
}

// Rows of 188: leads 0x81 to 0x9F, then 0xE0 on; trails 0x40 to 0x7E, then 0x80 to 0xFC.
std::optional<std::string> shift_jis_bytes(unsigned pointer) {
    const unsigned lead = pointer / 188;
    const unsigned trail = pointer % 188;
    return bytes_of({lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41)});
}

// Rows of 190 from trail 0x41.
std::optional<std::string> euc_kr_bytes(unsigned pointer) {
    return bytes_of({pointer / 190 + 0x81, pointer % 190 + 0x41});
}

// A 94 by 94 square of bytes from `first` on; pointers past it are out of reach.
PointerBytes square_94(const std::string& prefix, unsigned first) {
    return [=](unsigned pointer) -> std::optional<std::string> {
        if (pointer >= 94 * 94) return std::nullopt;
        return prefix + bytes_of({pointer / 94 + first, pointer % 94 + first});
    };
}

TEST(OtaMultiByteDecoding, EveryIndexEntryDecodesFromItsBytes) {
    const struct {
        const char* label;
        const char* index;
        PointerBytes bytes;
    } cases[] = {
        {"gb18030", "gb18030", gb18030_two_bytes},
        {"gbk", "gb18030", gb18030_two_bytes},
        {"big5", "big5", big5_bytes},
        {"euc-jp", "jis0208", square_94("", 0xA1)},
        {"euc-jp", "jis0212", square_94("\x8F", 0xA1)},
        {"iso-2022-jp", "jis0208", square_94("\x1B$B", 0x21)},
        {"shift_jis", "jis0208", shift_jis_bytes},
        {"euc-kr", "euc-kr", euc_kr_bytes},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.label) + " with index " + test.index);
        const auto index = whatwg_encoding::index(test.index);
        ASSERT_FALSE(index.empty());
        for (const auto& [pointer, code_point] : index) {
            const auto bytes = test.bytes(pointer);
            if (!bytes) continue;
            EXPECT_EQ(decode(test.label, *bytes), text_of({code_point})) << "pointer " << pointer;
        }
    }
}

// The four bytes of a gb18030 ranges pointer.
std::string gb18030_four_bytes(unsigned pointer) {
    return bytes_of({pointer / 12600 + 0x81, pointer / 1260 % 10 + 0x30, pointer / 10 % 126 + 0x81,
                     pointer % 10 + 0x30});
}

TEST(OtaMultiByteDecoding, Gb18030FourByteRangesCountUpFromEachStartToTheNext) {
    const auto ranges = whatwg_encoding::index("gb18030-ranges");
    ASSERT_FALSE(ranges.empty());
    for (auto range = ranges.begin(); range != ranges.end(); ++range) {
        const auto& [start, code_point] = *range;
        // A range runs to the next one, but not past the end of its plane: the BMP ranges stop at
        // U+FFFF, and the last range at the end of Unicode.
        const char32_t plane_end = code_point <= 0xFFFF ? 0xFFFF : 0x10FFFF;
        unsigned last = start + (plane_end - code_point);
        if (const auto next = std::next(range); next != ranges.end()) last = std::min(last, next->first - 1);
        for (const char* label : {"gb18030", "gbk"}) {
            EXPECT_EQ(decode(label, gb18030_four_bytes(start)), text_of({code_point})) << label << " " << start;
            EXPECT_EQ(decode(label, gb18030_four_bytes(last)), text_of({code_point + (last - start)}))
                << label << " " << last;
        }
    }
}

TEST(OtaMultiByteDecoding, ErrorsAndSpecialSequencesDecodeAsTheStandardSays) {
    const std::string fffd = "\uFFFD";
    const struct {
        const char* what;
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"0x80 is the euro sign", "gb18030", "\x80", "€"},
        {"0x80 is the euro sign", "gbk", "\x80", "€"},
        {"0xFF is no lead", "gb18030", "\xFF" "a", fffd + "a"},
        {"bad trail, ASCII kept", "gb18030", "\x81\x7F", fffd + "\x7F"},
        {"bad trail above ASCII is taken", "gb18030", "\x81\xFF" "a", fffd + "a"},
        {"pointer 7457 is U+E7C7", "gb18030", "\x81\x35\xF4\x37", "\uE7C7"},
        {"last BMP pointer", "gb18030", "\x84\x31\xA4\x39", "\uFFFF"},
        {"gap after the BMP", "gb18030", "\x84\x31\xA5\x30", fffd},
        {"first supplementary pointer", "gbk", "\x90\x30\x81\x30", "\U00010000"},
        {"last supplementary pointer", "gb18030", "\xE3\x32\x9A\x35", "\U0010FFFF"},
        {"past the end of Unicode", "gb18030", "\xE3\x32\x9A\x36", fffd},
        {"bad third byte puts back two", "gb18030", "\x81\x30 x", fffd + "0 x"},
        {"bad fourth byte puts back three", "gb18030", "\x81\x30\x81\x7F", fffd + "0" + fffd + "\x7F"},
        {"input ends after one byte", "gb18030", "a\x81", "a" + fffd},
        {"input ends after two bytes", "gb18030", "\x81\x30", fffd},
        {"input ends after three bytes", "gbk", "\x81\x30\x81", fffd},

        {"pointer 1133 is two code points", "big5", "\x88\x62", "\u00CA\u0304"},
        {"pointer 1135 is two code points", "big5", "\x88\x64", "\u00CA\u030C"},
        {"pointer 1164 is two code points", "big5", "\x88\xA3", "\u00EA\u0304"},
        {"pointer 1166 is two code points", "big5", "\x88\xA5", "\u00EA\u030C"},
        {"unmapped pointer, ASCII kept", "big5", "\x81\x41", fffd + "A"},
        {"bad trail, ASCII kept", "big5", "\xA4\x7F", fffd + "\x7F"},
        {"bad trail above ASCII is taken", "big5", "\xA4\x80" "a", fffd + "a"},
        {"0x80 and 0xFF are no leads", "big5", "\x80\xFF", fffd + fffd},
        {"input ends after a lead", "big5", "\xA4", fffd},

        {"half-width katakana", "euc-jp", "\x8E\xA1\x8E\xDF", "\uFF61\uFF9F"},
        {"0x8E before a non-katakana byte", "euc-jp", "\x8E\xE0" "a", fffd + "a"},
        {"0x8E before ASCII keeps it", "euc-jp", "\x8E" "a", fffd + "a"},
        {"0x8F before a bad byte", "euc-jp", "\x8F" "a", fffd + "a"},
        {"unmapped JIS X 0212 pointer", "euc-jp", "\x8F\xA1\xA1" "a", fffd + "a"},
        {"JIS X 0212 applies to one character only", "euc-jp", "\x8F\xA1" "a\xA4\xA2", fffd + "a\u3042"},
        {"C1 bytes and 0xFF are errors", "euc-jp", "\x80\x8D\xA0\xFF", fffd + fffd + fffd + fffd},
        {"bad trail, ASCII kept", "euc-jp", "\xA4" "a", fffd + "a"},
        {"input ends after 0x8F and a lead", "euc-jp", "\x8F\xA2", fffd},

        {"escape into Roman", "iso-2022-jp", "\x1B(J\x5C\x7E" "a", "\u00A5\u203E" "a"},
        {"escape into katakana", "iso-2022-jp", "\x1B(I\x21\x5F", "\uFF61\uFF9F"},
        {"katakana refuses bytes past 0x5F", "iso-2022-jp", "\x1B(I\x60", fffd},
        {"escape $@ reads JIS X 0208", "iso-2022-jp", "\x1B$@\x24\x22", "\u3042"},
        {"escape back to ASCII", "iso-2022-jp", "\x1B$B\x24\x22\x1B(B\x5C", "\u3042\\"},
        {"an escape alone gives nothing", "iso-2022-jp", "\x1B(B", ""},
        {"two escapes in a row are an error", "iso-2022-jp", "\x1B(B\x1B(Ja", fffd + "a"},
        {"unknown escape is put back", "iso-2022-jp", "\x1B(Xa", fffd + "(Xa"},
        {"escape byte then ASCII", "iso-2022-jp", "\x1Bx", fffd + "x"},
        {"input ends after the escape byte", "iso-2022-jp", "a\x1B", "a" + fffd},
        {"input ends inside an escape", "iso-2022-jp", "\x1B$", fffd + "$"},
        {"unknown escape keeps the state", "iso-2022-jp", "\x1B(J\x1B(X\x5C", fffd + "(X\u00A5"},
        {"shift bytes and high bytes are errors", "iso-2022-jp", "\x0E\x0F\x80", fffd + fffd + fffd},
        {"bad lead byte", "iso-2022-jp", "\x1B$B\x0A", fffd},
        {"bad trail byte is taken", "iso-2022-jp", "\x1B$B\x24\x0A\x24\x22", fffd + "\u3042"},
        {"unmapped pointer", "iso-2022-jp", "\x1B$B\x29\x21", fffd},
        {"escape byte as trail", "iso-2022-jp", "\x1B$B\x24\x1B(Ba", fffd + "a"},
        {"input ends after a lead", "iso-2022-jp", "\x1B$B\x24", fffd},

        {"control bytes stay as they are", "shift_jis", "\x1A\x1C\x7F\x80", "\x1A\x1C\x7F\u0080"},
        {"half-width katakana", "shift_jis", "\xA1\xDF", "\uFF61\uFF9F"},
        {"0xA0 and 0xFD to 0xFF are errors", "shift_jis", "\xA0\xFD\xFE\xFF", fffd + fffd + fffd + fffd},
        {"first end-user-defined pointer", "shift_jis", "\xF0\x40", "\uE000"},
        {"last end-user-defined pointer", "shift_jis", "\xF9\xFC", "\uE757"},
        {"unmapped pointer, ASCII kept", "shift_jis", "\x85\x40", fffd + "@"},
        {"bad trail, ASCII kept", "shift_jis", "\x81\x20", fffd + " "},
        {"input ends after a lead", "shift_jis", "a\x81", "a" + fffd},

        {"0x80 and 0xFF are errors", "euc-kr", "\x80\xFF", fffd + fffd},
        {"unmapped pointer, ASCII kept", "euc-kr", "\xC9\x41", fffd + "A"},
        {"bad trail, ASCII kept", "euc-kr", "\xB0\x20", fffd + " "},
        {"input ends after a lead", "euc-kr", "a\xB0", "a" + fffd},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.label) + ": " + test.what);
        EXPECT_EQ(decode(test.label, test.bytes), test.text);
    }
}

}  // namespace
}  // namespace bw::ota_updater
