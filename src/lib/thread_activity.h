#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>

namespace bw {

// What one thread of this process is doing, as the others can see it: the processor time it has
// used, and whether it is running or ready to run. Together they tell a thread that computes from
// one that waits on something (a disk, a server, a lock), also on a machine so busy that a
// computing thread gets little processor time.
class ThreadActivity {
public:
    // The calling thread's.
    static ThreadActivity of_this_thread();

    std::chrono::nanoseconds processor_time() const;
    // Running, or waiting for nothing but a processor. False while it sleeps on anything, and when
    // the kernel's list of the process's threads cannot be read.
    bool runnable() const;

private:
    ThreadActivity(clockid_t clock, pid_t thread) : clock_(clock), thread_(thread) {}

    clockid_t clock_;
    pid_t thread_;
};

}  // namespace bw
