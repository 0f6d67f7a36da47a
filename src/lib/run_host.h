#pragma once

namespace bw {

// The host's start-up: returns only when the event loop ends, with its exit code; every fatal
// failure on the way ends the process with exit code 101.
int run_host();

}  // namespace bw
