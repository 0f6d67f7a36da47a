#include "lib/descriptor_limit.h"

#include <sys/resource.h>

namespace bw {

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // A refusal leaves the limit as it was, which the bounds on waiting calls allow for.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace bw
