// A script message from any frame of the page: one text, the head of a call.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel_fuzz_router.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    bw::fuzz::route_and_check(message, {}, message);
    return 0;
}
