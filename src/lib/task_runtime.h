#pragma once

#include <functional>

namespace bw {

// The host's multi-threaded task runtime: a pool of worker threads, created on first use and
// kept for the life of the process. Tasks run in no particular order; the caller never waits.
void spawn_task(std::function<void()> task);

}  // namespace bw
