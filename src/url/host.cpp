/*
 * Parses a URL's host into its canonical text: bracketed text as an IPv6 address, an opaque host
 * by refusing forbidden bytes and passing the rest through append_encoded, and anything else as a
 * domain. A domain is percent-decoded, mapped to ASCII (ASCII text only lower-cased, other text
 * through ICU's UTS #46 processing) and checked for forbidden bytes. When its last label is a
 * number it must parse as an IPv4 address whose parts may be decimal, octal or hex. Any failure
 * gives nullopt, never a partial result.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/percent_encoding.h"

namespace bw::url {
namespace {

bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_ascii_hex(char ch) { return is_ascii_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

bool is_forbidden_host_byte(unsigned char byte) {
    // The explicit length keeps the leading NUL in the set; built from the plain literal, the view
    // would end before its first character.
    static constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
    return forbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

bool is_forbidden_domain_byte(unsigned char byte) {
    // Domains also refuse every other control byte, "%" and DEL.
    return is_forbidden_host_byte(byte) || byte <= 0x1F || byte == '%' || byte == 0x7F;
}

// --- IPv4 -------------------------------------------------------------------------------

// Values above this are all equally too large; saturating keeps long digit runs from overflowing.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 40;

// A part in decimal, octal ("0" prefix) or hex ("0x" prefix); an empty part after a prefix is 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char ch : part) {
        unsigned digit = 0;
        if (is_ascii_digit(ch)) {
            digit = static_cast<unsigned>(ch - '0');
        } else if (radix == 16 && is_ascii_hex(ch)) {
            digit = static_cast<unsigned>((ch | 0x20) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // A digit too large for the radix fails, so "09" is refused; letters that are not hex
        // digits already fail in the branch above.
        if (digit >= radix) return std::nullopt;
        // Capped at 2^40 the value times 16 still fits in 64 bits, and any capped value exceeds
        // every limit parse_ipv4 allows.
        value = std::min(value * radix + digit, ipv4_number_cap);
    }
    return value;
}

// The parts split at ".", without a single trailing empty part.
std::optional<std::array<std::string_view, 4>> ipv4_parts(std::string_view text, std::size_t& count) {
    std::array<std::string_view, 4> parts;
    count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Only an empty last part after at least one other is dropped: "1.2.3.4." gives four
        // parts, "." gives one empty part that then fails to parse, and a fifth part fails below.
        if (dot == std::string_view::npos && part.empty() && count > 0) break;
        if (count == parts.size()) return std::nullopt;
        parts[count++] = part;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Strips one trailing dot, then looks at the last label: "a.0x1f" ends in a number, "example.com."
// does not, and "." is not treated as one.
bool ends_in_a_number(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
        if (domain.empty()) return false;
    }
    const auto dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    // All-digit labels count even when they are invalid numbers, so "1.09" goes to parse_ipv4 and
    // the host fails instead of passing as a domain.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::size_t count = 0;
    const auto parts = ipv4_parts(text, count);
    if (!parts) return std::nullopt;
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = parse_ipv4_number((*parts)[i]);
        if (!number) return std::nullopt;
        // Every part but the last must fit in one byte.
        if (i + 1 < count && *number > 255) return std::nullopt;
        numbers[i] = *number;
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part fills the bytes the others leave: with two parts it must be below 2^24, so
    // "1.65536" is 1.1.0.0.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    // Each earlier part lands in its own byte from the top: "1.2.3" puts 1 and 2 in the two high
    // bytes and 3 in the low bits, giving 1.2.0.3.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

// --- IPv6 -------------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// compress holds the index of the piece right after a "::" and piece counts the pieces filled so
// far; a leading ":" is valid only as "::" and sets compress to 1.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    const auto at = [&](std::size_t index) { return index < input.size() ? input[index] : '\0'; };
    const auto ended = [&] { return i >= input.size(); };

    if (at(i) == ':') {
        if (at(i + 1) != ':') return std::nullopt;
        i += 2;
        compress = ++piece;
    }
    while (!ended()) {
        if (piece == 8) return std::nullopt;
        if (at(i) == ':') {
            if (compress) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits make a piece; a fifth is neither ":" nor "." and fails below.
        while (length < 4 && !ended() && is_ascii_hex(at(i))) {
            const char ch = at(i);
            value = value * 16 + static_cast<unsigned>(is_ascii_digit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10);
            ++i;
            ++length;
        }
        if (at(i) == '.' && !ended()) {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::nullopt;
            // The digits just read begin an IPv4 tail, so reading restarts at them; the tail needs
            // two free pieces.
            i -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (!ended()) {
                if (numbers_seen > 0) {
                    if (at(i) != '.' || numbers_seen >= 4) return std::nullopt;
                    ++i;
                }
                if (ended() || !is_ascii_digit(at(i))) return std::nullopt;
                std::optional<unsigned> ipv4_piece;
                while (!ended() && is_ascii_digit(at(i))) {
                    const auto digit = static_cast<unsigned>(at(i) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = digit;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + digit;
                    }
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++i;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        // A ":" must have more text after it, so a trailing single ":" fails.
        if (at(i) == ':' && !ended()) {
            ++i;
            if (ended()) return std::nullopt;
        } else if (!ended()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Pieces written after the "::" are swapped to the end: "1::2" reads as 1, 0, 2 with compress
    // 2, and the swap gives 1:0:0:0:0:0:0:2.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t start = 0; start < address.size();) {
        if (address[start] != 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < address.size() && address[end] == 0) ++end;
        if (end - start > best) {
            best = end - start;
            compress = start;
        }
        start = end;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < address.size(); ++i) {
        // The run's first index writes the second colon of "::" (both colons at index 0) and the
        // loop skips the run: 1:0:0:0:0:0:0:2 gives "[1::2]", and a run reaching the end leaves a
        // trailing "::".
        if (compress && i == *compress) {
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        // Leading zero nibbles are dropped but the last is always written: 0x00ab gives "ab" and 0
        // gives "0".
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const auto nibble = (address[i] >> shift) & 0xF;
            if (leading && nibble == 0 && shift != 0) continue;
            leading = false;
            out += digits[nibble];
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- Domains ----------------------------------------------------------------------------

const UIDNA* uts46() {
    // Nontransitional processing with bidi and joiner checks and without the STD3 rules; ICU
    // cannot turn its hyphen and length checks off, so their errors are masked below.
    static const UIDNA* const idna = [] {
        // Built once on first use; if ICU cannot open it, the result stays nullptr and every
        // non-ASCII domain then fails.
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* created = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return U_SUCCESS(status) ? created : nullptr;
    }();
    return idna;
}

constexpr std::uint32_t ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    if (std::all_of(domain.begin(), domain.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        // An ASCII name is only lower-cased: its "xn--" labels are taken as written, unchecked.
        out.reserve(domain.size());
        for (const char ch : domain) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch | 0x20) : ch;
    } else {
        const UIDNA* idna = uts46();
        // The size cap keeps size * 2 + 64 and both int32 casts in range.
        if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
        // A first guess at the output size; on overflow ICU reports the length it needs and the
        // call is repeated with exactly that.
        out.resize(domain.size() * 2 + 64);
        while (true) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t length =
                uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(static_cast<std::size_t>(length));
                continue;
            }
            // Any error outside the masked set, such as a bidi or joiner failure, rejects the
            // name.
            if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) return std::nullopt;
            out.resize(static_cast<std::size_t>(length));
            break;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Opaque hosts are neither decoded nor lower-cased: a forbidden byte fails the whole host, and
// each other byte goes to append_encoded with the C0-control set.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (is_forbidden_host_byte(byte)) return std::nullopt;
        append_encoded(out, byte, EncodeSet::C0Control);
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        // A lone "[" or one without a closing "]" fails; the brackets are stripped before parsing,
        // and serialize_ipv6 writes them back.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    if (is_opaque) return parse_opaque_host(input);

    // Escapes are decoded before the mapping, so "Ex%41mple.com" becomes "example.com".
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return std::nullopt;
    // The check runs on the mapped name, so a decoded "%2F" still fails here as "/".
    if (std::any_of(ascii->begin(), ascii->end(),
                    [](char ch) { return is_forbidden_domain_byte(static_cast<unsigned char>(ch)); })) {
        return std::nullopt;
    }
    // A numeric last label makes the whole host an IPv4 address or a failure: "a.1" fails rather
    // than passing as a domain.
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace bw::url
