/*
 * Decodes UTF-16 bytes in either byte order by handing them one at a time to Utf16Decoder through
 * the byte-stream decode driver. The decoder keeps a pending lead byte and a pending lead
 * surrogate between calls, joins a surrogate pair into one code point, and reports an unpaired
 * surrogate as an error.
 */
#include "ota_updater/ota_utf16_decoding.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "ota_updater/ota_byte_stream_decoder.h"

namespace bw::ota_updater {
namespace {

using namespace byte_stream_decoder;

template <ByteOrder order>
class Utf16Decoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        // At the end of input, a half code unit or an unpaired lead surrogate is an error; both
        // are cleared before it is reported.
        if (!byte) {
            if (!lead_byte_ && !lead_surrogate_) return finished;
            lead_byte_.reset();
            lead_surrogate_.reset();
            return error;
        }
        if (!lead_byte_) {
            lead_byte_ = *byte;
            return proceed;
        }
        // Big-endian takes the first byte as the high one: the bytes 0x00 0x41 give U+0041, which
        // little-endian reads from 0x41 0x00.
        const char16_t code_unit = order == ByteOrder::big_endian ? unit(*lead_byte_, *byte) : unit(*byte, *lead_byte_);
        lead_byte_.reset();
        if (const auto lead_surrogate = std::exchange(lead_surrogate_, std::nullopt)) {
            if (is_trail_surrogate(code_unit)) {
                // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                return emit(0x10000 + ((*lead_surrogate - 0xD800u) << 10) + (code_unit - 0xDC00u));
            }
            // The unit after a lone lead surrogate is read again on its own.
            stream.prepend(2);
            return error;
        }
        if (code_unit >= 0xD800 && code_unit <= 0xDBFF) {
            lead_surrogate_ = code_unit;
            return proceed;
        }
        // A trail surrogate with no lead before it is an error on its own.
        if (is_trail_surrogate(code_unit)) return error;
        return emit(code_unit);
    }

private:
    static char16_t unit(std::uint8_t high, std::uint8_t low) { return static_cast<char16_t>((high << 8) | low); }

    static bool is_trail_surrogate(char16_t code_unit) { return code_unit >= 0xDC00 && code_unit <= 0xDFFF; }

    std::optional<std::uint8_t> lead_byte_;
    std::optional<char16_t> lead_surrogate_;
};

}  // namespace

// The byte order is chosen at run time, and each order has its own decoder instantiation.
std::string decode_utf16(std::string_view bytes, ByteOrder order) {
    return order == ByteOrder::big_endian ? decode<Utf16Decoder<ByteOrder::big_endian>>(bytes)
                                          : decode<Utf16Decoder<ByteOrder::little_endian>>(bytes);
}

}  // namespace bw::ota_updater
