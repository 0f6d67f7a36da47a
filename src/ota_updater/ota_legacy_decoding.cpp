/*
 * Turns bytes in a named legacy encoding into UTF-8 by trying, in order, the multi-byte decoders,
 * the two UTF-16 byte orders and a table of single-byte encodings whose upper halves come from
 * code-point indexes. A name matches only when it is spelled exactly as listed, case included, and
 * the first match decides.
 */
#include "ota_updater/ota_legacy_decoding.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ota_updater/ota_encoding_indexes.h"
#include "ota_updater/ota_multi_byte_decoding.h"
#include "ota_updater/ota_utf16_decoding.h"
#include "ota_updater/utf8.h"

namespace bw::ota_updater {
namespace {

struct SingleByteEncoding {
    std::string_view name;
    // The code points of the bytes 0x80 to 0xFF; the bytes below are ASCII.
    const EncodingIndex* upper_half;
};

// Searched from the front for the first equal name; two names may share one index, as the
// ISO-8859-8 pair does, since the bytes decode alike.
const SingleByteEncoding single_byte_encodings[] = {
    {"IBM866", &index_ibm866},
    {"ISO-8859-2", &index_iso_8859_2},
    {"ISO-8859-3", &index_iso_8859_3},
    {"ISO-8859-4", &index_iso_8859_4},
    {"ISO-8859-5", &index_iso_8859_5},
    {"ISO-8859-6", &index_iso_8859_6},
    {"ISO-8859-7", &index_iso_8859_7},
    {"ISO-8859-8", &index_iso_8859_8},
    // Differs from ISO-8859-8 in how text runs, not in its bytes.
    {"ISO-8859-8-I", &index_iso_8859_8},
    {"ISO-8859-10", &index_iso_8859_10},
    {"ISO-8859-13", &index_iso_8859_13},
    {"ISO-8859-14", &index_iso_8859_14},
    {"ISO-8859-15", &index_iso_8859_15},
    {"ISO-8859-16", &index_iso_8859_16},
    {"KOI8-R", &index_koi8_r},
    {"KOI8-U", &index_koi8_u},
    {"macintosh", &index_macintosh},
    {"windows-874", &index_windows_874},
    {"windows-1250", &index_windows_1250},
    {"windows-1251", &index_windows_1251},
    {"windows-1252", &index_windows_1252},
    {"windows-1253", &index_windows_1253},
    {"windows-1254", &index_windows_1254},
    {"windows-1255", &index_windows_1255},
    {"windows-1256", &index_windows_1256},
    {"windows-1257", &index_windows_1257},
    {"windows-1258", &index_windows_1258},
    {"x-mac-cyrillic", &index_x_mac_cyrillic},
};

// Reserves one output byte per input byte, the least the text can take since every byte yields at
// least one UTF-8 byte. A byte of 0x80 or above is looked up at its distance from 0x80, so 0xC0
// reads entry 0x40, and an index hole becomes U+FFFD.
std::string decode_single_byte(const EncodingIndex& upper_half, std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            text += byte;
        } else {
            append_utf8(text, upper_half.code_point(value - 0x80u).value_or(0xFFFD));
        }
    }
    return text;
}

}  // namespace

std::string decode_legacy(std::string_view encoding, std::string_view bytes) {
    // decode_multi_byte answers nullopt for every name it does not own, which is what lets the
    // search go on to the names below; a multi-byte name is therefore never looked up in the
    // single-byte table.
    if (auto text = decode_multi_byte(encoding, bytes)) return std::move(*text);
    if (encoding == "UTF-16BE") return decode_utf16(bytes, ByteOrder::big_endian);
    if (encoding == "UTF-16LE") return decode_utf16(bytes, ByteOrder::little_endian);
    const auto single_byte = std::find_if(std::begin(single_byte_encodings), std::end(single_byte_encodings),
                                          [&](const SingleByteEncoding& known) { return known.name == encoding; });
    if (single_byte == std::end(single_byte_encodings)) return {};
    return decode_single_byte(*single_byte->upper_half, bytes);
}

}  // namespace bw::ota_updater
