/*
 * Decodes the multi-byte legacy encodings with one small state machine per encoding, each fed a
 * byte at a time and then an empty Byte for the end of input by the byte-stream decoder's decode
 * template. Each handle call answers with code points to emit, an error, proceed to ask for the
 * next byte, or finished, and may hand the last bytes read back to the stream so that a failed
 * sequence loses only its lead. The lead fields use zero for no open sequence, which works because
 * no lead or trail byte they store can be zero.
 */
#include "ota_updater/ota_multi_byte_decoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "ota_updater/ota_byte_stream_decoder.h"
#include "ota_updater/ota_encoding_indexes.h"

namespace bw::ota_updater {
namespace {

using namespace byte_stream_decoder;

constexpr Outcome emit_index(std::optional<char32_t> code_point) { return code_point ? emit(*code_point) : error; }

bool in(std::uint8_t byte, std::uint8_t low, std::uint8_t high) { return byte >= low && byte <= high; }

bool is_ascii(std::uint8_t byte) { return byte <= 0x7F; }

// The end of the input after an unfinished sequence is one error; at rest it ends the decoding.
Outcome end_of_input(std::uint8_t& lead) {
    if (lead == 0) return finished;
    lead = 0;
    return error;
}

// A lead and trail that name no code point: an ASCII trail is read again on its own.
Outcome unmapped_pair(std::uint8_t trail, ByteStream& stream) {
    if (is_ascii(trail)) stream.prepend(1);
    return error;
}

// upper_bound finds the first range starting after the pointer and the range before it holds it,
// so for a range starting at pointer p with code point c, pointer p + 5 gives c + 5. Pointers in
// the excluded spans give nullopt, and 7457 is answered before the search.
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
    if (pointer == 7457) return 0xE7C7;
    const auto after = std::upper_bound(index_gb18030_ranges.begin(), index_gb18030_ranges.end(), pointer,
                                        [](std::uint32_t value, const Gb18030Range& range) {
                                            return value < range.pointer;
                                        });
    // The first range starts at pointer 0.
    const Gb18030Range& range = *std::prev(after);
    return range.code_point + (pointer - range.pointer);
}

// gb18030 and GBK share this decoder.
class Gb18030Decoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        // At the end of input, an open sequence of any length is a single error, and the state is
        // cleared so that the end is then finished.
        if (!byte) {
            if (first_ == 0 && second_ == 0 && third_ == 0) return finished;
            first_ = second_ = third_ = 0;
            return error;
        }
        const std::uint8_t b = *byte;
        if (third_ != 0) {
            if (!in(b, 0x30, 0x39)) {
                // A fourth byte outside 0x30 to 0x39 is one error that hands the second, third and
                // current bytes back, so only the first byte is spent.
                stream.prepend(3);
                first_ = second_ = third_ = 0;
                return error;
            }
            // Each place counts 10, 126 and 10 values, so 0x81 0x30 0x81 0x30 is pointer 0 and
            // 0x81 0x31 0x81 0x30 is pointer 1 × 126 × 10 = 1260.
            const std::uint32_t pointer =
                ((((first_ - 0x81u) * 10 + second_ - 0x30u) * 126 + third_ - 0x81u) * 10) + b - 0x30u;
            first_ = second_ = third_ = 0;
            return emit_index(gb18030_ranges_code_point(pointer));
        }
        if (second_ != 0) {
            if (in(b, 0x81, 0xFE)) {
                third_ = b;
                return proceed;
            }
            stream.prepend(2);
            first_ = second_ = 0;
            return error;
        }
        if (first_ != 0) {
            if (in(b, 0x30, 0x39)) {
                second_ = b;
                return proceed;
            }
            const std::uint8_t lead = first_;
            first_ = 0;
            if (in(b, 0x40, 0x7E) || in(b, 0x80, 0xFE)) {
                // Trails skip 0x7F: 0x40 to 0x7E give 0 to 62 and 0x80 to 0xFE give 63 to 189,
                // hence 190 per lead, so 0x82 0x80 is pointer 190 + 63 = 253.
                const unsigned offset = b < 0x7F ? 0x40 : 0x41;
                const auto code_point = index_gb18030.code_point((lead - 0x81u) * 190 + (b - offset));
                if (code_point) return emit(*code_point);
            }
            return unmapped_pair(b, stream);
        }
        if (is_ascii(b)) return emit(b);
        if (b == 0x80) return emit(0x20AC);
        if (in(b, 0x81, 0xFE)) {
            first_ = b;
            return proceed;
        }
        return error;
    }

private:
    std::uint8_t first_ = 0;
    std::uint8_t second_ = 0;
    std::uint8_t third_ = 0;
};

class Big5Decoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        if (!byte) return end_of_input(lead_);
        const std::uint8_t b = *byte;
        if (lead_ != 0) {
            const std::uint8_t lead = lead_;
            lead_ = 0;
            if (in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE)) {
                // Trails 0x40 to 0x7E give 0 to 62 and 0xA1 to 0xFE give 63 to 156, hence 157 per
                // lead, so 0x88 0x62 gives 7 × 157 + 34 = 1133, one of the four paired cases
                // below.
                const unsigned offset = b < 0x7F ? 0x40 : 0x62;
                const std::size_t pointer = (lead - 0x81u) * 157 + (b - offset);
                // Four pointers stand for a letter with a combining mark.
                switch (pointer) {
                case 1133: return emit(0x00CA, 0x0304);
                case 1135: return emit(0x00CA, 0x030C);
                case 1164: return emit(0x00EA, 0x0304);
                case 1166: return emit(0x00EA, 0x030C);
                default: break;
                }
                if (const auto code_point = index_big5.code_point(pointer)) return emit(*code_point);
            }
            return unmapped_pair(b, stream);
        }
        if (is_ascii(b)) return emit(b);
        if (in(b, 0x81, 0xFE)) {
            lead_ = b;
            return proceed;
        }
        return error;
    }

private:
    std::uint8_t lead_ = 0;
};

class EucJpDecoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        if (!byte) return end_of_input(lead_);
        const std::uint8_t b = *byte;
        if (lead_ == 0x8E && in(b, 0xA1, 0xDF)) {
            lead_ = 0;
            // The byte maps straight onto a run of code points: 0x8E 0xA1 gives U+FF61 and 0x8E
            // 0xDF gives U+FF9F.
            return emit(0xFF61 - 0xA1 + b);
        }
        if (lead_ == 0x8F && in(b, 0xA1, 0xFE)) {
            // The byte after 0x8F becomes the lead of a pair looked up in the jis0212 index, so
            // such a sequence takes three bytes; a second byte outside 0xA1 to 0xFE falls to the
            // branch below, where 0x8F is no valid lead and the pair fails.
            jis0212_ = true;
            lead_ = b;
            return proceed;
        }
        if (lead_ != 0) {
            const std::uint8_t lead = lead_;
            lead_ = 0;
            std::optional<char32_t> code_point;
            if (in(lead, 0xA1, 0xFE) && in(b, 0xA1, 0xFE)) {
                const std::size_t pointer = (lead - 0xA1u) * 94 + b - 0xA1u;
                code_point = (jis0212_ ? index_jis0212 : index_jis0208).code_point(pointer);
            }
            jis0212_ = false;
            if (code_point) return emit(*code_point);
            return unmapped_pair(b, stream);
        }
        if (is_ascii(b)) return emit(b);
        if (b == 0x8E || b == 0x8F || in(b, 0xA1, 0xFE)) {
            lead_ = b;
            return proceed;
        }
        return error;
    }

private:
    bool jis0212_ = false;
    std::uint8_t lead_ = 0;
};

// state_ holds the character set the last escape chose, and output_state_ keeps it so that a
// broken escape can return there. output_ is set by a successful escape and cleared by any byte
// read in a text state, which is how two escapes in a row are caught.
class Iso2022JpDecoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        switch (state_) {
        case State::ascii:
        case State::roman:
            if (!byte) return finished;
            if (*byte == 0x1B) return escape_start();
            output_ = false;
            // Only 0x0E, 0x0F and bytes above 0x7F are errors here; every other byte, control
            // bytes included, passes through, with 0x5C and 0x7E replaced in the roman state.
            if (*byte > 0x7F || *byte == 0x0E || *byte == 0x0F) return error;
            if (state_ == State::roman && *byte == 0x5C) return emit(0x00A5);
            if (state_ == State::roman && *byte == 0x7E) return emit(0x203E);
            return emit(*byte);
        case State::katakana:
            if (!byte) return finished;
            if (*byte == 0x1B) return escape_start();
            output_ = false;
            if (in(*byte, 0x21, 0x5F)) return emit(0xFF61 - 0x21 + *byte);
            return error;
        case State::lead_byte:
            if (!byte) return finished;
            if (*byte == 0x1B) return escape_start();
            output_ = false;
            if (!in(*byte, 0x21, 0x7E)) return error;
            lead_ = *byte;
            state_ = State::trail_byte;
            return proceed;
        case State::trail_byte:
            // An escape byte in the middle of a pair is one error for the unfinished lead and goes
            // straight to reading the escape, so the escape byte itself is not lost.
            if (byte && *byte == 0x1B) {
                state_ = State::escape_start;
                return error;
            }
            state_ = State::lead_byte;
            // The end of the input is read again in the lead-byte state, where it ends the decoding.
            if (!byte || !in(*byte, 0x21, 0x7E)) return error;
            // A pair 0x21 0x21 is pointer 0 and 0x22 0x21 is 94; a trail outside 0x21 to 0x7E is
            // one error and is not handed back.
            return emit_index(index_jis0208.code_point((lead_ - 0x21u) * 94 + *byte - 0x21u));
        case State::escape_start:
            if (byte && (*byte == 0x24 || *byte == 0x28)) {
                lead_ = *byte;
                state_ = State::escape;
                return proceed;
            }
            // Only the byte after the escape byte is handed back; the escape byte itself stands
            // for the error.
            if (byte) stream.prepend(1);
            return escape_failed();
        case State::escape: return escape(byte, stream);
        }
        return error;
    }

private:
    enum class State { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };

    Outcome escape_start() {
        state_ = State::escape_start;
        return proceed;
    }

    Outcome escape_failed() {
        output_ = false;
        state_ = output_state_;
        return error;
    }

    Outcome escape(Byte byte, ByteStream& stream) {
        const std::uint8_t lead = lead_;
        lead_ = 0;
        std::optional<State> chosen;
        if (byte && lead == 0x28 && *byte == 0x42) chosen = State::ascii;
        if (byte && lead == 0x28 && *byte == 0x4A) chosen = State::roman;
        if (byte && lead == 0x28 && *byte == 0x49) chosen = State::katakana;
        if (byte && lead == 0x24 && (*byte == 0x40 || *byte == 0x42)) chosen = State::lead_byte;
        if (chosen) {
            state_ = output_state_ = *chosen;
            // Two escapes in a row with nothing between them are an error.
            const bool had_output = output_;
            output_ = true;
            return had_output ? error : proceed;
        }
        // An unknown pair hands back both bytes after the escape byte, or just the lead at the end
        // of input, and returns with one error to the last chosen state.
        stream.prepend(byte ? 2 : 1);
        return escape_failed();
    }

    State state_ = State::ascii;
    State output_state_ = State::ascii;
    std::uint8_t lead_ = 0;
    bool output_ = false;
};

class ShiftJisDecoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        if (!byte) return end_of_input(lead_);
        const std::uint8_t b = *byte;
        if (lead_ != 0) {
            const std::uint8_t lead = lead_;
            lead_ = 0;
            if (in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC)) {
                const unsigned offset = b < 0x7F ? 0x40 : 0x41;
                // Leads 0x81 to 0x9F count from 0 and 0xE0 to 0xFC from 31, with 188 trails each
                // and 0x7F skipped; 0xF0 0x40 gives 47 × 188 = 8836, the first pointer of the
                // private-use span, so it decodes to U+E000.
                const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
                const std::size_t pointer = (lead - lead_offset) * 188 + b - offset;
                // The end-user-defined area maps onto private use.
                if (pointer >= 8836 && pointer <= 10715) return emit(static_cast<char32_t>(0xE000 - 8836 + pointer));
                if (const auto code_point = index_jis0208.code_point(pointer)) return emit(*code_point);
            }
            return unmapped_pair(b, stream);
        }
        // 0x80 and below pass through as the same code point, 0xA1 to 0xDF map onto U+FF61 to
        // U+FF9F, and 0xA0 and 0xFD to 0xFF are errors.
        if (b <= 0x80) return emit(b);
        if (in(b, 0xA1, 0xDF)) return emit(0xFF61 - 0xA1 + b);
        if (in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC)) {
            lead_ = b;
            return proceed;
        }
        return error;
    }

private:
    std::uint8_t lead_ = 0;
};

class EucKrDecoder {
public:
    Outcome handle(Byte byte, ByteStream& stream) {
        if (!byte) return end_of_input(lead_);
        const std::uint8_t b = *byte;
        if (lead_ != 0) {
            const std::uint8_t lead = lead_;
            lead_ = 0;
            if (in(b, 0x41, 0xFE)) {
                // Trails run from 0x41 to 0xFE, 190 per lead, so 0x81 0x41 is pointer 0 and 0x82
                // 0x41 is 190.
                if (const auto code_point = index_euc_kr.code_point((lead - 0x81u) * 190 + (b - 0x41u))) {
                    return emit(*code_point);
                }
            }
            return unmapped_pair(b, stream);
        }
        if (is_ascii(b)) return emit(b);
        if (in(b, 0x81, 0xFE)) {
            lead_ = b;
            return proceed;
        }
        return error;
    }

private:
    std::uint8_t lead_ = 0;
};

}  // namespace

// Names are compared exactly, case included; nullopt tells the caller the name is not a multi-byte
// one.
std::optional<std::string> decode_multi_byte(std::string_view encoding, std::string_view bytes) {
    if (encoding == "gb18030" || encoding == "GBK") return decode<Gb18030Decoder>(bytes);
    if (encoding == "Big5") return decode<Big5Decoder>(bytes);
    if (encoding == "EUC-JP") return decode<EucJpDecoder>(bytes);
    if (encoding == "ISO-2022-JP") return decode<Iso2022JpDecoder>(bytes);
    if (encoding == "Shift_JIS") return decode<ShiftJisDecoder>(bytes);
    if (encoding == "EUC-KR") return decode<EucKrDecoder>(bytes);
    return std::nullopt;
}

}  // namespace bw::ota_updater
