/*
 * Bounds how many network calls may wait at once, and counts them against that bound without a
 * lock.
 */
#include "lib/network_call_bound.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>

namespace bw {

std::size_t network_call_bound() {
    constexpr std::size_t most = 256;
    constexpr rlim_t share_of_descriptors = 8;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return most;
    // The bound is an eighth of the soft descriptor limit, capped at 256: a limit of 1,024 gives
    // 128, and 4,096 gives 256.
    return std::min<std::size_t>(most, static_cast<std::size_t>(limit.rlim_cur / share_of_descriptors));
}

std::string too_many_network_calls_text(std::size_t bound) {
    return fmt::format("too many network requests are waiting for an answer (at most {}); try again later", bound);
}

std::optional<NetworkCallCount::Place> NetworkCallCount::take(std::size_t bound) {
    std::size_t current = count_.load();
    do {
        if (current >= bound) return std::nullopt;
    } while (!count_.compare_exchange_weak(current, current + 1));
    return Place(count_);
}

}  // namespace bw
