#include "lib/task_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bw {
namespace {

// Commands may block on a slow peer; that must never keep other tasks from running. Here every
// task waits until all of them have started, which only ends if they all run at once.
TEST(TaskRuntime, RunsAnyNumberOfBlockedTasksAtOnce) {
    constexpr int tasks = 64;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    for (int i = 0; i < tasks; ++i) {
        spawn_task([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return started == tasks; });
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // A bound so that a regression fails the test instead of hanging it.
    const bool all_finished = changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished == tasks; });
    EXPECT_TRUE(all_finished) << started << " of " << tasks << " tasks started";
}

}  // namespace
}  // namespace bw
