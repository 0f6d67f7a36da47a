#include "lib/task_runtime.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

// The system's threads, counted from their start to the end of their body. The count is shared
// with the threads, which may still be ending after the pool has let go of them.
class CountedThreads {
public:
    ThreadStarter starter() {
        return [counts = counts_](std::function<void()> body) -> std::optional<std::thread> {
            {
                std::lock_guard lock(counts->mutex);
                ++counts->started;
                ++counts->running;
            }
            return std::thread([counts, body = std::move(body)] {
                body();
                std::lock_guard lock(counts->mutex);
                --counts->running;
                counts->changed.notify_all();
            });
        };
    }

    int started() {
        std::lock_guard lock(counts_->mutex);
        return counts_->started;
    }
    int running() {
        std::lock_guard lock(counts_->mutex);
        return counts_->running;
    }
    bool wait_until_running(int count) {
        std::unique_lock lock(counts_->mutex);
        return counts_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return counts_->running == count; });
    }

private:
    struct Counts {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int running = 0;
    };
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// Uses the processor for `amount` of its time, however long the machine takes to give it that.
void compute_for(std::chrono::milliseconds amount) {
    const ThreadActivity self = ThreadActivity::of_this_thread();
    const auto until = self.processor_time() + amount;
    while (self.processor_time() < until) {
    }
}

// The address space the process holds, in bytes.
std::size_t address_space() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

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
    WorkerPool pool({.bound = 4, .cap = 8, .stuck_after = std::chrono::milliseconds(1)}, one_thread);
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
    WorkerPool pool({.bound = 2, .cap = cap, .stuck_after = std::chrono::milliseconds(1)}, threads.starter());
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
                     .stuck_after = std::chrono::milliseconds(1),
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

// Work that only computes gains nothing from more workers than the processors it shares: the
// pool, which looks at its workers every millisecond here, never grows for it.
TEST(WorkerPool, WorkThatComputesRunsOnTheWorkersKeptAlone) {
    constexpr int bound = 3;
    constexpr int tasks = 15;
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    int most_running = 0;
    int done = 0;
    std::set<std::thread::id> threads;
    WorkerPool pool({.bound = bound, .cap = 12, .stuck_after = std::chrono::milliseconds(1)}, system_threads());
    for (int i = 0; i < tasks; ++i) {
        pool.push([&] {
            {
                std::lock_guard lock(mutex);
                most_running = std::max(most_running, ++running);
                threads.insert(std::this_thread::get_id());
            }
            compute_for(std::chrono::milliseconds(30));
            std::lock_guard lock(mutex);
            --running;
            ++done;
            finished.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(60), [&] { return done == tasks; }));
    EXPECT_EQ(most_running, bound);
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(bound));
}

// A task that computes first and then waits: the pool grows for the task behind it only once it
// waits. Each way of waiting outside the pool's own work counts alike.
TEST(WorkerPool, GrowsOnceItsWorkersWaitAndNotWhileTheyCompute) {
    struct Release {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int pipe[2] = {-1, -1};
    };
    const struct {
        const char* way;
        void (*wait)(Release&);
    } cases[] = {
        {"on a condition",
         [](Release& release) {
             std::unique_lock lock(release.mutex);
             release.changed.wait(lock, [&] { return release.released; });
         }},
        {"asleep",
         [](Release& release) {
             for (;;) {
                 {
                     std::lock_guard lock(release.mutex);
                     if (release.released) return;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
         }},
        {"reading a pipe nobody writes to yet",
         [](Release& release) {
             char byte = 0;
             EXPECT_EQ(::read(release.pipe[0], &byte, 1), 1);
         }},
    };
    for (const auto& [way, wait] : cases) {
        SCOPED_TRACE(way);
        Release release;
        ASSERT_EQ(::pipe(release.pipe), 0);
        std::atomic<bool> waits{false};
        std::promise<bool> started_behind;
        {
            WorkerPool pool({.bound = 1, .cap = 2, .stuck_after = std::chrono::milliseconds(1)}, system_threads());
            pool.push([&, wait = wait] {
                compute_for(std::chrono::milliseconds(30));
                waits = true;
                wait(release);
            });
            pool.push([&] { started_behind.set_value(waits); });
            auto behind = started_behind.get_future();
            ASSERT_EQ(behind.wait_for(std::chrono::seconds(60)), std::future_status::ready);
            EXPECT_TRUE(behind.get());
            {
                std::lock_guard lock(release.mutex);
                release.released = true;
            }
            release.changed.notify_all();
            EXPECT_EQ(::write(release.pipe[1], "x", 1), 1);
        }
        ::close(release.pipe[0]);
        ::close(release.pipe[1]);
    }
}

// The workers past the bound give back their stacks as they end, not at some later push: after a
// burst that grew the pool, the process's address space shrinks by their stacks without another
// task. The C library keeps up to 40 MiB of ended threads' stacks for reuse, so the burst starts
// enough workers for their stacks to pass four times that.
TEST(WorkerPool, WorkersPastTheBoundGiveBackTheirStacksAsTheyEnd) {
    pthread_attr_t defaults;
    ASSERT_EQ(::pthread_getattr_default_np(&defaults), 0);
    std::size_t stack = 0;
    ::pthread_attr_getstacksize(&defaults, &stack);
    ::pthread_attr_destroy(&defaults);
    ASSERT_GT(stack, 0u);
    constexpr std::size_t cached = std::size_t{40} << 20;
    const int surplus = static_cast<int>(std::max<std::size_t>(16, 4 * cached / stack + 1));

    HeldTasks held;
    CountedThreads threads;
    WorkerPool pool({.bound = 1,
                     .cap = static_cast<std::size_t>(1 + surplus),
                     .stuck_after = std::chrono::milliseconds(1),
                     .surplus_idle_for = std::chrono::milliseconds(1)},
                    threads.starter());
    for (int i = 0; i <= surplus; ++i) pool.push(held.task());
    ASSERT_TRUE(held.wait_until_started(1 + surplus));
    const std::size_t at_peak = address_space();
    held.release();
    ASSERT_TRUE(held.wait_until_finished(1 + surplus));
    ASSERT_TRUE(threads.wait_until_running(1));

    const std::size_t given_back = stack * static_cast<std::size_t>(surplus) / 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (address_space() + given_back > at_peak && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(address_space() + given_back, at_peak)
        << "address space " << address_space() << " after, " << at_peak << " at the peak";
}

// Tasks of one key stuck beyond its share wait in the queue; another key's task runs meanwhile.
TEST(WorkerPool, AKeyAtItsShareHoldsUpNoOtherKey) {
    constexpr int share = 2;
    constexpr int stalled = 10;
    HeldTasks held;
    WorkerPool pool({.bound = 4, .cap = 4, .per_key = share}, system_threads());
    constexpr TaskKey stalled_mount = 7;
    for (int i = 0; i < stalled; ++i) pool.push(stalled_mount, held.task());
    ASSERT_TRUE(held.wait_until_started(share));
    EXPECT_TRUE(runs_soon([&pool](auto task) { pool.push(TaskKey{8}, std::move(task)); }));
    EXPECT_TRUE(runs_soon([&pool](auto task) { pool.push(std::move(task)); }));
    EXPECT_EQ(held.started(), share);
    held.release();
    ASSERT_TRUE(held.wait_until_finished(stalled));
    EXPECT_EQ(held.most_running(), share);
}

// Every worker held by keys at their share: the pool grows for another key's task, never for the
// held keys' own.
TEST(WorkerPool, GrowsForAnotherKeyWhenTheKeysAtTheirShareHoldEveryWorker) {
    HeldTasks held;
    WorkerPool pool({.bound = 2, .cap = 8, .per_key = 1, .stuck_after = std::chrono::milliseconds(1)},
                    system_threads());
    for (int i = 0; i < 6; ++i) pool.push(TaskKey{1}, held.task());
    for (int i = 0; i < 6; ++i) pool.push(TaskKey{2}, held.task());
    ASSERT_TRUE(held.wait_until_started(2));
    EXPECT_TRUE(runs_soon([&pool](auto task) { pool.push(TaskKey{3}, std::move(task)); }));
    EXPECT_EQ(held.started(), 2);
    held.release();
    ASSERT_TRUE(held.wait_until_finished(12));
    EXPECT_EQ(held.most_running(), 2);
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

// A lane's workers all stuck (hung mounts, peers that never answer) keep no further task of that
// lane waiting for them. Each stuck task has a key of its own, as on as many stalled mounts. The
// keyring is left out: it answers one call at a time, so its lane never grows past its bound.
TEST(TaskRuntime, ATaskRunsWhileEveryWorkerOfItsLaneIsStuck) {
    for (const TaskLane lane : {TaskLane::quick, TaskLane::files, TaskLane::remote}) {
        const int bound = static_cast<int>(lane_worker_bound(lane));
        HeldTasks held;
        for (int i = 1; i <= bound; ++i) spawn_task(lane, TaskKey(i), held.task());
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
        for (int i = 1; i <= tasks; ++i) spawn_task(stuck, TaskKey(i), held.task());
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
