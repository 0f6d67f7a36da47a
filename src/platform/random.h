#pragma once

#include <cstdint>
#include <span>

namespace bw::platform {

// Fills `bytes` from the system's random generator; a failure there is fatal.
void fill_random(std::span<std::uint8_t> bytes);

}  // namespace bw::platform
