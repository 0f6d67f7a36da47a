#include "lib/task_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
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
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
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

// Whether a task handed to `push` runs while the test waits for it. The task shares what it
// signals, so that a run after a failed test harms nothing.
template <class Push>
bool runs_soon(Push push) {
    const auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    push([ran] { ran->set_value(); });
    return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// The system's threads, counted from their start to the end of their body.
class CountedThreads {
public:
    ThreadStarter starter() {
        return [this](std::function<void()> body) -> std::optional<std::thread> {
            {
                std::lock_guard lock(mutex_);
                ++started_;
                ++running_;
            }
            return std::thread([this, body = std::move(body)] {
                body();
                std::lock_guard lock(mutex_);
                --running_;
                changed_.notify_all();
            });
        };
    }

    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
    }
    bool wait_until_running(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return running_ == count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int running_ = 0;
};

TEST(WorkerPool, QueuesWhatItsWorkersCannotTakeAndRunsItLater) {
    constexpr int tasks = 40;
    HeldTasks held;
    WorkerPool pool({.bound = 3, .cap = 3}, system_threads());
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
    WorkerPool pool({.bound = 4, .cap = 4},
                    [](std::function<void()>) -> std::optional<std::thread> { return std::nullopt; });
    std::thread::id ran_on;
    pool.push([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Neither the workers past the bound nor the watchdog can start: the tasks wait for the one worker.
TEST(WorkerPool, TasksWaitForTheWorkersThereAreWhenNoMoreCanStart) {
    int started = 0;
    const ThreadStarter one_thread = [&](std::function<void()> body) -> std::optional<std::thread> {
        if (started++ > 0) return std::nullopt;
        return std::thread(std::move(body));
    };
    WorkerPool pool({.bound = 4, .cap = 8, .stuck_after = std::chrono::milliseconds(0)}, one_thread);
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

// Workers stuck on their tasks, as on a hung mount: one more starts for the tasks behind them.
TEST(WorkerPool, StartsAWorkerPastTheBoundWhenEveryWorkerIsStuck) {
    constexpr int bound = 2;
    HeldTasks held;
    WorkerPool pool({.bound = bound, .cap = 8}, system_threads());
    for (int i = 0; i < bound; ++i) pool.push(held.task());
    ASSERT_TRUE(held.wait_until_started(bound));
    EXPECT_TRUE(runs_soon([&pool](auto task) { pool.push(std::move(task)); }));
    EXPECT_EQ(held.running(), bound);
    held.release();
    EXPECT_TRUE(held.wait_until_finished(bound));
}

TEST(WorkerPool, NeverRunsMoreWorkersThanTheCap) {
    constexpr int cap = 4;
    HeldTasks held;
    CountedThreads threads;
    WorkerPool pool({.bound = 2, .cap = cap, .stuck_after = std::chrono::milliseconds(0)}, threads.starter());
    for (int i = 0; i < cap; ++i) pool.push(held.task());
    ASSERT_TRUE(held.wait_until_started(cap));
    // Every worker is stuck and more tasks wait: a pool without a cap would start more right away.
    constexpr int more = 6;
    for (int i = 0; i < more; ++i) pool.push(held.task());
    // The workers, and the watchdog while tasks wait.
    EXPECT_LE(threads.running(), cap + 1);
    held.release();
    ASSERT_TRUE(held.wait_until_finished(cap + more));
    EXPECT_EQ(held.most_running(), cap);
    EXPECT_EQ(held.threads().size(), static_cast<std::size_t>(cap));
}

TEST(WorkerPool, WorkersPastTheBoundEndWhenIdleAndThoseWithinStay) {
    constexpr int bound = 1;
    constexpr int cap = 3;
    HeldTasks held;
    CountedThreads threads;
    WorkerPool pool({.bound = bound,
                     .cap = cap,
                     .stuck_after = std::chrono::milliseconds(0),
                     .surplus_idle_for = std::chrono::milliseconds(1)},
                    threads.starter());
    for (int i = 0; i < cap; ++i) pool.push(held.task());
    ASSERT_TRUE(held.wait_until_started(cap));
    held.release();
    ASSERT_TRUE(held.wait_until_finished(cap));
    EXPECT_TRUE(threads.wait_until_running(bound));

    // The worker kept takes the next task; none has to start for it.
    const int started = threads.started();
    EXPECT_TRUE(runs_soon([&pool](auto task) { pool.push(std::move(task)); }));
    EXPECT_EQ(threads.started(), started);
}

TEST(TaskRuntime, ManyWaitingTasksCostNoMoreThreadsThanTheLanesCap) {
    const std::size_t cap = lane_worker_cap(TaskLane::quick);
    const int tasks = static_cast<int>(cap) * 2;
    const std::size_t threads_before = test::thread_count();
    HeldTasks held;
    for (int i = 0; i < tasks; ++i) spawn_task(TaskLane::quick, held.task());
    EXPECT_TRUE(held.wait_until_started(static_cast<int>(cap)));
    // The workers, and the watchdog while tasks wait.
    EXPECT_LE(test::thread_count(), threads_before + cap + 1);
    held.release();
    EXPECT_TRUE(held.wait_until_finished(tasks));
    EXPECT_EQ(held.most_running(), static_cast<int>(cap));
}

// A lane's workers all stuck (a hung mount, a peer that never answers) keep no further task of
// that lane waiting for them. The keyring is left out: it answers one call at a time, so its lane
// never grows past its bound.
TEST(TaskRuntime, ATaskRunsWhileEveryWorkerOfItsLaneIsStuck) {
    for (const TaskLane lane : {TaskLane::quick, TaskLane::files, TaskLane::remote}) {
        const int bound = static_cast<int>(lane_worker_bound(lane));
        HeldTasks held;
        for (int i = 0; i < bound; ++i) spawn_task(lane, held.task());
        ASSERT_TRUE(held.wait_until_started(bound));
        EXPECT_TRUE(runs_soon([lane](auto task) { spawn_task(lane, std::move(task)); })) << static_cast<int>(lane);
        EXPECT_EQ(held.running(), bound);
        held.release();
        EXPECT_TRUE(held.wait_until_finished(bound));
    }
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
            EXPECT_TRUE(runs_soon([other](auto task) { spawn_task(other, std::move(task)); }))
                << static_cast<int>(other) << " behind " << static_cast<int>(stuck);
        }
        held.release();
        EXPECT_TRUE(held.wait_until_finished(tasks));
    }
}

}  // namespace
}  // namespace bw
