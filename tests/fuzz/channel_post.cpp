// A POST to the page's scheme that carried the right key header: its body frames a head and the
// byte parts the head lists.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "channel_fuzz_router.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> body(data, size);
    const auto posted = bw::split_posted_call(body);
    if (!posted) return 0;
    if (posted->head.size() + posted->byte_parts.size() + 4 != size) std::abort();
    bw::fuzz::route_and_check(posted->head, posted->byte_parts, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
