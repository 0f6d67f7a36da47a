/*
 * Lets one thread judge another's activity: processor time from the CPU-time clock captured on
 * that thread, and readiness from the state letter in its /proc stat line.
 */
#include "lib/thread_activity.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/read_to_end.h"

namespace bw {

ThreadActivity ThreadActivity::of_this_thread() {
    // Stays the calling thread's own CPU-time clock if pthread_getcpuclockid fails.
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    ::pthread_getcpuclockid(::pthread_self(), &clock);
    return ThreadActivity(clock, ::gettid());
}

std::chrono::nanoseconds ThreadActivity::processor_time() const {
    timespec used{};
    // A failed clock read counts as zero processor time.
    if (::clock_gettime(clock_, &used) != 0) return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

bool ThreadActivity::runnable() const {
    const std::string stat = "/proc/self/task/" + std::to_string(thread_) + "/stat";
    const FileDescriptor file(::open(stat.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    // "<id> (<name>) <state> …": the name, at most 16 bytes, may hold any character, but nothing
    // after it holds a parenthesis.
    std::array<char, 128> head{};
    const ssize_t count = read_some(file.get(), head.data(), head.size());
    if (count <= 0) return false;
    const std::string_view line(head.data(), static_cast<std::size_t>(count));
    // The last ')' ends the name whatever it holds; ") R" means state R, running or runnable.
    const auto name_end = line.rfind(')');
    return name_end != std::string_view::npos && line.substr(name_end).starts_with(") R");
}

}  // namespace bw
