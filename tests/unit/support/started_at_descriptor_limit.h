#pragma once

#include <sys/resource.h>

#include "lib/descriptor_limit.h"

namespace bw::test {

// The process as if the host had been started at a soft descriptor limit of `soft` and had raised
// it; the limit goes back to what it was at the end. Shows nothing when the hard limit is no
// higher than `soft` (see `shows_a_raise`).
class StartedAtDescriptorLimit {
public:
    explicit StartedAtDescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &original_);
        const rlimit low{soft, original_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &low);
        raise_descriptor_limit();
    }
    StartedAtDescriptorLimit(const StartedAtDescriptorLimit&) = delete;
    StartedAtDescriptorLimit& operator=(const StartedAtDescriptorLimit&) = delete;
    ~StartedAtDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &original_); }

    static bool shows_a_raise(rlim_t soft) {
        rlimit limit{};
        return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max > soft;
    }

private:
    rlimit original_{};
};

}  // namespace bw::test
