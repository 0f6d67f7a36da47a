#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bw::ota_updater {

// One index of the WHATWG Encoding Standard: the code point of each pointer. The tables are
// generated from the standard's index files when the program is built.
class EncodingIndex {
public:
    // `code_units`: the low 16 bits of each pointer's code point, 0 where it has none;
    // `plane_2`: one bit a pointer, set where the code point lies in plane 2 (empty if none does).
    constexpr EncodingIndex(std::span<const char16_t> code_units, std::span<const std::uint8_t> plane_2)
        : code_units_(code_units), plane_2_(plane_2) {}

    // Nullopt where the index has no code point for the pointer.
    constexpr std::optional<char32_t> code_point(std::size_t pointer) const {
        if (pointer >= code_units_.size() || code_units_[pointer] == 0) return std::nullopt;
        const std::size_t byte = pointer / 8;
        const bool in_plane_2 = byte < plane_2_.size() && ((plane_2_[byte] >> (pointer % 8)) & 1) != 0;
        return static_cast<char32_t>(code_units_[pointer]) + (in_plane_2 ? 0x20000 : 0);
    }

private:
    std::span<const char16_t> code_units_;
    std::span<const std::uint8_t> plane_2_;
};

// The start of one run of the gb18030 four-byte ranges: from `pointer` on, code points count up
// from `code_point`.
struct Gb18030Range {
    std::uint32_t pointer;
    char32_t code_point;
};

// The multi-byte encodings' indexes.
extern const EncodingIndex index_big5;
extern const EncodingIndex index_euc_kr;
extern const EncodingIndex index_gb18030;
extern const std::span<const Gb18030Range> index_gb18030_ranges;
extern const EncodingIndex index_jis0208;
extern const EncodingIndex index_jis0212;

// The single-byte encodings' indexes: the code points of the bytes 0x80 to 0xFF.
extern const EncodingIndex index_ibm866;
extern const EncodingIndex index_iso_8859_2;
extern const EncodingIndex index_iso_8859_3;
extern const EncodingIndex index_iso_8859_4;
extern const EncodingIndex index_iso_8859_5;
extern const EncodingIndex index_iso_8859_6;
extern const EncodingIndex index_iso_8859_7;
extern const EncodingIndex index_iso_8859_8;
extern const EncodingIndex index_iso_8859_10;
extern const EncodingIndex index_iso_8859_13;
extern const EncodingIndex index_iso_8859_14;
extern const EncodingIndex index_iso_8859_15;
extern const EncodingIndex index_iso_8859_16;
extern const EncodingIndex index_koi8_r;
extern const EncodingIndex index_koi8_u;
extern const EncodingIndex index_macintosh;
extern const EncodingIndex index_windows_874;
extern const EncodingIndex index_windows_1250;
extern const EncodingIndex index_windows_1251;
extern const EncodingIndex index_windows_1252;
extern const EncodingIndex index_windows_1253;
extern const EncodingIndex index_windows_1254;
extern const EncodingIndex index_windows_1255;
extern const EncodingIndex index_windows_1256;
extern const EncodingIndex index_windows_1257;
extern const EncodingIndex index_windows_1258;
extern const EncodingIndex index_x_mac_cyrillic;

}  // namespace bw::ota_updater
