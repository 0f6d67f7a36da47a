// A server's Location header, resolved the way the HTTP facility judges a redirect hop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "facilities/http/redirect_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view location(reinterpret_cast<const char*>(data), size);
    const auto target = bw::http::redirect_target("http://stock:5100/api/invoice-imports/7", location);
    if (!target) return 0;
    // The address judged is the normalised one: every space and control character is encoded or
    // refused, so nothing in it can read differently to the scope than to libcurl.
    for (const char c : *target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) std::abort();
    }
    // A blank value is no redirect at all, never one back to the page it came from.
    if (!bw::http::names_a_target(location)) std::abort();
    return 0;
}
