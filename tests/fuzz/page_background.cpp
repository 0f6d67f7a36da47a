// Any bytes as the stored page background. Whatever parses must be exactly the text it formats
// back to, but for the case of its hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ascii.h"
#include "lib/page_background.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto colour = bw::parse_page_background(input);
    if (!colour) return 0;
    const std::string formatted = bw::format_page_background(*colour);
    if (!bw::equal_ignoring_ascii_case(formatted, input)) std::abort();
    if (bw::parse_page_background(formatted) != colour) std::abort();
    return 0;
}
