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

extern const EncodingIndex index_big5;
extern const EncodingIndex index_euc_kr;
extern const EncodingIndex index_gb18030;
extern const std::span<const Gb18030Range> index_gb18030_ranges;
extern const EncodingIndex index_jis0208;
extern const EncodingIndex index_jis0212;

}  // namespace bw::ota_updater
