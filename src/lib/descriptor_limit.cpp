#include "lib/descriptor_limit.h"

#include <sys/resource.h>

namespace bw {
namespace {

// Written once at start-up, before any thread or child exists; only read after.
rlimit start_limit{};
bool start_limit_known = false;

}  // namespace

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    start_limit = limit;
    start_limit_known = true;
    if (limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // A refusal leaves the limit as it was, which the bounds on waiting calls allow for.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void restore_start_descriptor_limit() noexcept {
    if (start_limit_known) ::setrlimit(RLIMIT_NOFILE, &start_limit);
}

}  // namespace bw
