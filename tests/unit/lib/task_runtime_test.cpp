#include "lib/task_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "../support/thread_count.h"

namespace bw {
namespace {

// Tasks that hold their worker until the test lets them go, and what they saw.
class HeldTasks {
public:
    std::function<void()> task() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++started_;
            ++running_;
            most_running_ = std::max(most_running_, running_);
            threads_.insert(std::this_thread::get_id());
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            --running_;
            ++finished_;
            changed_.notify_all();
        };
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // A bound so that a regression fails the test instead of hanging it.
    bool wait_until_started(int count) { return wait_for([&] { return started_ >= count; }); }
    bool wait_until_finished(int count) { return wait_for([&] { return finished_ == count; }); }

    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int most_running() {
        std::lock_guard lock(mutex_);
        return most_running_;
    }
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    template <class Predicate>
    bool wait_for(Predicate done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), done);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int running_ = 0;
    int most_running_ = 0;
    int finished_ = 0;
    bool released_ = false;
    std::set<std::thread::id> threads_;
};

TEST(WorkerPool, QueuesWhatItsWorkersCannotTakeAndRunsItLater) {
    constexpr int tasks = 40;
    HeldTasks held;
    WorkerPool pool(3, system_threads());
    for (int i = 0; i < tasks; ++i) pool.push(held.task());
    EXPECT_TRUE(held.wait_until_started(3));
    held.release();
    ASSERT_TRUE(held.wait_until_finished(tasks));
    EXPECT_EQ(held.most_running(), 3);
    EXPECT_EQ(held.threads().size(), 3u);
    EXPECT_EQ(held.threads().count(std::this_thread::get_id()), 0u);
}

// A failed thread creation must neither end the process nor leave a task unrun.
TEST(WorkerPool, ATaskWithoutAnyWorkerRunsOnTheCallersThread) {
    WorkerPool pool(4, [](std::function<void()>) -> std::optional<std::thread> { return std::nullopt; });
    std::thread::id ran_on;
    pool.push([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(WorkerPool, TasksWaitForTheWorkersThereAreWhenNoMoreCanStart) {
    int started = 0;
    WorkerPool pool(4, [&](std::function<void()> body) -> std::optional<std::thread> {
        if (started++ > 0) return std::nullopt;
        return std::thread(std::move(body));
    });
    constexpr int tasks = 10;
    HeldTasks held;
    for (int i = 0; i < tasks; ++i) pool.push(held.task());
    EXPECT_TRUE(held.wait_until_started(1));
    EXPECT_EQ(held.started(), 1);
    held.release();
    ASSERT_TRUE(held.wait_until_finished(tasks));
    EXPECT_EQ(held.threads().size(), 1u);
    EXPECT_EQ(held.threads().count(std::this_thread::get_id()), 0u);
}

TEST(TaskRuntime, ManyWaitingTasksCostNoMoreThreadsThanTheBound) {
    const std::size_t lane_bound = lane_worker_bound(TaskLane::quick);
    const int tasks = static_cast<int>(lane_bound) * 8;
    const std::size_t threads_before = test::thread_count();
    HeldTasks held;
    for (int i = 0; i < tasks; ++i) spawn_task(TaskLane::quick, held.task());
    EXPECT_TRUE(held.wait_until_started(1));
    EXPECT_LE(test::thread_count(), threads_before + lane_bound);
    held.release();
    EXPECT_TRUE(held.wait_until_finished(tasks));
    EXPECT_LE(held.most_running(), static_cast<int>(lane_bound));
}

// Every worker of one lane stuck, with more tasks queued behind them, leaves each other lane
// running its tasks.
TEST(TaskRuntime, ALaneWhoseWorkersAllWaitHoldsUpNoOtherLane) {
    constexpr TaskLane lanes[] = {TaskLane::quick, TaskLane::files, TaskLane::keyring, TaskLane::remote};
    for (const TaskLane stuck : lanes) {
        const int tasks = static_cast<int>(lane_worker_bound(stuck)) * 2;
        HeldTasks held;
        for (int i = 0; i < tasks; ++i) spawn_task(stuck, held.task());
        ASSERT_TRUE(held.wait_until_started(static_cast<int>(lane_worker_bound(stuck))));
        for (const TaskLane other : lanes) {
            if (other == stuck) continue;
            std::promise<void> ran;
            spawn_task(other, [&ran] { ran.set_value(); });
            EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
                << static_cast<int>(other) << " behind " << static_cast<int>(stuck);
        }
        held.release();
        EXPECT_TRUE(held.wait_until_finished(tasks));
    }
}

}  // namespace
}  // namespace bw
