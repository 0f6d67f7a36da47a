/*
 * Parses, prints and orders semantic versions. parse splits off build metadata at the first '+',
 * then the pre-release at the first '-' of what remains, then reads three dot-separated numbers;
 * compare_precedence orders by those numbers, then identifier by identifier.
 */
#include "app_context/semver.h"

#include <charconv>
#include <tuple>
#include <fmt/format.h>

namespace bw {
namespace {

bool is_numeric(std::string_view identifier) {
    return identifier.find_first_not_of("0123456789") == std::string_view::npos;
}

// Pre-release identifiers that are numbers carry no leading zero; build metadata may.
enum class LeadingZeros { allowed, refused };

// Needs at least one part, and no part may be empty, so "1..2" and "1." are refused.
bool is_identifier_list(std::string_view text, LeadingZeros leading_zeros) {
    if (text.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // With no dot left, npos - start is huge, so substr takes the rest of the text.
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok) return false;
        }
        if (leading_zeros == LeadingZeros::refused && part.size() > 1 && part[0] == '0' && is_numeric(part)) {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

Result<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t value = 0;
    // "0" alone passes but "01" is refused; from_chars also fails past the 64-bit range, and the
    // end check refuses trailing text such as "1a".
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return fail("invalid version number");
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return fail("invalid version number");
    return value;
}

// Numeric identifiers compare as numbers and rank below alphanumeric ones, which compare as text.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros the longer number is the greater one, at any length.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_releases(std::string_view a, std::string_view b) {
    // An empty pre-release marks a release, which ranks higher: empty a against "rc" gives true
    // <=> false, greater; both empty are equal.
    if (a.empty() || b.empty()) return a.empty() <=> b.empty();
    for (;;) {
        const std::size_t a_dot = a.find('.');
        const std::size_t b_dot = b.find('.');
        // "alpha.1" against "alpha.beta": "alpha" ties, then numeric "1" ranks below "beta", so
        // less.
        if (const auto order = compare_identifiers(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0) return order;
        if (a_dot == std::string_view::npos || b_dot == std::string_view::npos) {
            // The shorter list ranks lower when all its identifiers are equal to the other's.
            return (a_dot != std::string_view::npos) <=> (b_dot != std::string_view::npos);
        }
        a.remove_prefix(a_dot + 1);
        b.remove_prefix(b_dot + 1);
    }
}

}  // namespace

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    return compare_pre_releases(a.pre_release, b.pre_release);
}

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    // Metadata goes first, so a '-' inside it, as in "1.0.0+build-5", is not taken for a
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build_metadata = std::string(text.substr(plus + 1));
        if (!is_identifier_list(version.build_metadata, LeadingZeros::allowed)) return fail("invalid build metadata");
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!is_identifier_list(version.pre_release, LeadingZeros::refused)) return fail("invalid pre-release");
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return fail("expected three version numbers");
        auto number = parse_number(text.substr(0, dot));
        if (!number) return std::move(number).error();
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text = fmt::format("{}.{}.{}", major, minor, patch);
    // Empty parts are left out; parse refuses empty ones and leading zeros, so a parsed version
    // prints back as its text.
    if (!pre_release.empty()) text += "-" + pre_release;
    if (!build_metadata.empty()) text += "+" + build_metadata;
    return text;
}

}  // namespace bw
