#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ota_updater/utf8.h"

// The frame of the WHATWG Encoding Standard's stream decoders. A decoder is the standard's
// handler: it takes one byte (nullopt at the end of the input) and answers what that byte gave.
// Where the standard puts bytes back in front of the stream, they are always the ones just read,
// so the stream steps back over them.
namespace bw::ota_updater::byte_stream_decoder {

using Byte = std::optional<std::uint8_t>;

class ByteStream {
public:
    explicit ByteStream(std::string_view bytes) : bytes_(bytes) {}

    Byte read() {
        if (position_ == bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }

    // Puts the last `count` bytes read back in front of the stream.
    void prepend(std::size_t count) { position_ -= count; }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

struct Outcome {
    enum class Kind { proceed, code_points, error, finished };
    Kind kind;
    char32_t first = 0;
    // 0 unless the byte gave two code points.
    char32_t second = 0;
};

inline constexpr Outcome proceed{Outcome::Kind::proceed};
inline constexpr Outcome error{Outcome::Kind::error};
inline constexpr Outcome finished{Outcome::Kind::finished};

constexpr Outcome emit(char32_t first, char32_t second = 0) { return {Outcome::Kind::code_points, first, second}; }

// The whole input through a fresh `Decoder`, every error written as U+FFFD.
template <typename Decoder>
std::string decode(std::string_view bytes) {
    Decoder decoder;
    ByteStream stream(bytes);
    std::string text;
    text.reserve(bytes.size());
    for (;;) {
        const Outcome outcome = decoder.handle(stream.read(), stream);
        switch (outcome.kind) {
        case Outcome::Kind::finished: return text;
        case Outcome::Kind::error: append_utf8(text, 0xFFFD); break;
        case Outcome::Kind::code_points:
            append_utf8(text, outcome.first);
            if (outcome.second != 0) append_utf8(text, outcome.second);
            break;
        case Outcome::Kind::proceed: break;
        }
    }
}

}  // namespace bw::ota_updater::byte_stream_decoder
