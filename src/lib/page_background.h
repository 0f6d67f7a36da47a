#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace bw {

// The background colour the page last painted, kept by the host so that the next window starts
// in it instead of in another theme's colour.
struct PageBackground {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const PageBackground&) const = default;
};

// The dark theme's background (hsl(240 10% 3.9%)): the page's default theme, so the start colour
// when nothing usable is stored.
inline constexpr PageBackground dark_theme_background{9, 9, 11};

inline constexpr std::string_view page_background_file_name = "page-background";

// Exactly "#rrggbb" (hexadecimal digits of either case); anything else is nullopt.
std::optional<PageBackground> parse_page_background(std::string_view text);

// "#rrggbb" in lower case.
std::string format_page_background(PageBackground colour);

// The colour stored in `folder`, or the dark theme's when the file is missing, is not a regular
// file (a link included) or does not hold exactly "#rrggbb". Reads a few bytes at most and never
// waits on a FIFO.
PageBackground stored_page_background(const std::filesystem::path& folder);

// Stores the colour in `folder` (which must exist; a link in its own place is followed), unless
// it is already the stored one. The file is replaced whole, whatever held its name, and nothing
// is ever written through that name.
Result<void> store_page_background(const std::filesystem::path& folder, PageBackground colour);

}  // namespace bw
