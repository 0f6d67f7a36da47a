#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bw::test {

// The id of a process that has just ended, as a process killed in the middle of its work leaves
// its id behind.
inline pid_t ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace bw::test
