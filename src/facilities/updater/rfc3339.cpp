/*
 * Checks RFC 3339 date-time syntax by consuming `text` from the front. take_digits and take_char
 * each advance the view only when they succeed, and every field is range-checked as it is read.
 * The calendar is checked too, so the day must exist in its month, but whether a leap second fell
 * on that date is not checked.
 */
#include "facilities/updater/rfc3339.h"

#include <algorithm>
#include <optional>

namespace bw {
namespace {

// Reads a fixed number of digits from the front of `text`.
std::optional<int> take_digits(std::string_view& text, std::size_t count) {
    if (text.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool take_char(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text.front()) == std::string_view::npos) return false;
    text.remove_prefix(1);
    return true;
}

// This is the Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12 to index the table, which the caller checks before calling.
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

bool in_range(std::optional<int> value, int low, int high) { return value && *value >= low && *value <= high; }

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
    const auto year = take_digits(text, 4);
    if (!year || !take_char(text, "-")) return false;
    const auto month = take_digits(text, 2);
    if (!in_range(month, 1, 12) || !take_char(text, "-")) return false;
    const auto day = take_digits(text, 2);
    if (!in_range(day, 1, days_in_month(*year, *month)) || !take_char(text, "Tt ")) return false;

    if (!in_range(take_digits(text, 2), 0, 23) || !take_char(text, ":")) return false;
    if (!in_range(take_digits(text, 2), 0, 59) || !take_char(text, ":")) return false;
    // 60 stands for a leap second.
    if (!in_range(take_digits(text, 2), 0, 60)) return false;
    if (take_char(text, ".")) {
        // find_first_not_of gives npos when digits run to the end, and min turns that into the
        // whole length; after ".", the rest "5+02:00" gives 1.
        const std::size_t fraction = std::min(text.find_first_not_of("0123456789"), text.size());
        if (fraction == 0) return false;
        text.remove_prefix(fraction);
    }

    if (take_char(text, "Zz")) return text.empty();
    if (!take_char(text, "+-")) return false;
    if (!in_range(take_digits(text, 2), 0, 23) || !take_char(text, ":")) return false;
    return in_range(take_digits(text, 2), 0, 59) && text.empty();
}

}  // namespace bw
