/*
 * Catches SIGXFSZ with an empty handler, so an oversized write fails instead of ending the
 * process.
 */
#include "lib/file_size_limit.h"

#include <csignal>

namespace bw {
namespace {

void write_fails_instead(int) {}

}  // namespace

void fail_writes_past_the_file_size_limit() {
    struct sigaction current {};
    // A signal inherited as ignored is left alone.
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction caught {};
    caught.sa_handler = write_fails_instead;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

}  // namespace bw
