#include "ota_updater/ota_legacy_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "ota_updater/ota_multi_byte_decoding.h"

namespace bw::ota_updater {
namespace {

constexpr char16_t replacement = 0xFFFD;

// A byte whose code point differs between ICU's converter and the Encoding Standard's index.
struct Correction {
    unsigned char byte;
    char16_t code_point;
};

struct LegacyEncoding {
    std::string_view name;
    // Empty where ICU's data has no converter for it.
    const char* icu_converter;
    bool single_byte;
    std::vector<Correction> corrections;
};

const std::vector<LegacyEncoding> legacy_encodings{
    {"IBM866", "ibm-866_P100-1995", true, {}},
    {"ISO-8859-2", "ibm-912_P100-1995", true, {}},
    {"ISO-8859-3", "ibm-913_P100-2000", true, {}},
    {"ISO-8859-4", "ibm-914_P100-1995", true, {}},
    {"ISO-8859-5", "ibm-915_P100-1995", true, {}},
    {"ISO-8859-6", "ibm-1089_P100-1995", true, {}},
    {"ISO-8859-7", "ibm-9005_X110-2007", true, {}},
    {"ISO-8859-8", "ibm-5012_P100-1999", true, {}},
    {"ISO-8859-8-I", "ibm-5012_P100-1999", true, {}},
    {"ISO-8859-10", "iso-8859_10-1998", true, {}},
    {"ISO-8859-13", "ibm-921_P100-1995", true, {}},
    {"ISO-8859-14", "iso-8859_14-1998", true, {}},
    {"ISO-8859-15", "ibm-923_P100-1998", true, {}},
    {"ISO-8859-16", "", true, {}},
    {"KOI8-R", "ibm-878_P100-1996", true, {}},
    // The Encoding Standard's KOI8-U also holds the two Belarusian letters of KOI8-RU.
    {"KOI8-U", "ibm-1168_P100-2002", true, {{0xAE, 0x045E}, {0xBE, 0x040E}}},
    {"macintosh", "macos-0_2-10.2", true, {}},
    // ICU maps the unassigned bytes to private-use code points.
    {"windows-874", "windows-874-2000", true,
     {{0xDB, replacement}, {0xDC, replacement}, {0xDD, replacement}, {0xDE, replacement},
      {0xFC, replacement}, {0xFD, replacement}, {0xFE, replacement}, {0xFF, replacement}}},
    {"windows-1250", "ibm-5346_P100-1998", true, {}},
    {"windows-1251", "ibm-5347_P100-1998", true, {}},
    {"windows-1252", "ibm-5348_P100-1997", true, {}},
    {"windows-1253", "ibm-5349_P100-1998", true, {{0xAA, replacement}}},
    {"windows-1254", "ibm-5350_P100-1998", true, {}},
    {"windows-1255", "ibm-9447_P100-2002", true, {{0xCA, 0x05BA}}},
    {"windows-1256", "ibm-9448_X100-2005", true, {}},
    {"windows-1257", "ibm-9449_P100-2002", true, {}},
    {"windows-1258", "ibm-5354_P100-1998", true, {}},
    {"x-mac-cyrillic", "macos-7_3-10.2", true, {}},
    {"UTF-16BE", "UTF-16BE", false, {}},
    {"UTF-16LE", "UTF-16LE", false, {}},
};

// ICU's data lacks ISO-8859-16: the upper half from the Encoding Standard's index.
constexpr std::array<char16_t, 128> iso_8859_16_upper_half{
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x0105, 0x0141,
    0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

const LegacyEncoding* find_legacy_encoding(std::string_view name) {
    const auto found = std::find_if(legacy_encodings.begin(), legacy_encodings.end(),
                                    [&](const LegacyEncoding& encoding) { return encoding.name == name; });
    return found == legacy_encodings.end() ? nullptr : &*found;
}

// Every malformed or unmapped input becomes one U+FFFD, also where a converter would substitute
// its own character (U+001A in some single-byte tables).
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t,
                                      UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    const UChar character = replacement;
    ucnv_cbToUWriteUChars(arguments, &character, 1, 0, error);
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Nullptr only when ICU cannot open a converter that its data holds (out of memory and the like).
Converter open_converter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) return nullptr;
    ucnv_setToUCallBack(converter.get(), substitute_replacement_character, nullptr, nullptr, nullptr, &error);
    ucnv_setFallback(converter.get(), true);
    return U_FAILURE(error) ? nullptr : std::move(converter);
}

std::u16string to_utf16(UConverter* converter, std::string_view bytes) {
    std::u16string text;
    std::array<UChar, 4096> chunk{};
    const char* source = bytes.data();
    const char* source_end = source + bytes.size();
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        UChar* target = chunk.data();
        ucnv_toUnicode(converter, &target, chunk.data() + chunk.size(), &source, source_end, nullptr, true, &error);
        text.append(chunk.data(), static_cast<std::size_t>(target - chunk.data()));
        if (error != U_BUFFER_OVERFLOW_ERROR) return text;
    }
}

std::string to_utf8(const std::u16string& text) {
    const auto length = static_cast<int32_t>(text.size());
    int32_t needed = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, text.data(), length, replacement, nullptr, &error);
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    error = U_ZERO_ERROR;
    u_strToUTF8WithSub(bytes.data(), needed, nullptr, text.data(), length, replacement, nullptr, &error);
    return bytes;
}

// The code points of the bytes 0x80 to 0xFF; the lower half is ASCII in every such encoding,
// whatever ICU's IBM tables say of the control characters.
std::array<char16_t, 128> upper_half(const LegacyEncoding& encoding) {
    if (encoding.name == "ISO-8859-16") return iso_8859_16_upper_half;
    std::array<char16_t, 128> table{};
    table.fill(replacement);
    if (const Converter converter = open_converter(encoding.icu_converter)) {
        for (std::size_t index = 0; index < table.size(); ++index) {
            const char byte = static_cast<char>(0x80 + index);
            ucnv_resetToUnicode(converter.get());
            const std::u16string decoded = to_utf16(converter.get(), std::string_view(&byte, 1));
            if (decoded.size() == 1) table[index] = decoded.front();
        }
    }
    for (const Correction& correction : encoding.corrections) table[correction.byte - 0x80] = correction.code_point;
    return table;
}

std::string decode_single_byte(const LegacyEncoding& encoding, std::string_view bytes) {
    const std::array<char16_t, 128> table = upper_half(encoding);
    std::u16string text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [&](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value < 0x80 ? static_cast<char16_t>(value) : table[value - 0x80];
    });
    return to_utf8(text);
}

}  // namespace

std::string decode_legacy(std::string_view encoding, std::string_view bytes) {
    if (auto text = decode_multi_byte(encoding, bytes)) return std::move(*text);
    const LegacyEncoding* legacy = find_legacy_encoding(encoding);
    if (legacy == nullptr || bytes.empty()) return {};
    if (legacy->single_byte) return decode_single_byte(*legacy, bytes);
    const Converter converter = open_converter(legacy->icu_converter);
    // Decoding has no failure of its own: input that no converter can read is unreadable input.
    if (!converter) return "\xEF\xBF\xBD";
    return to_utf8(to_utf16(converter.get(), bytes));
}

}  // namespace bw::ota_updater
