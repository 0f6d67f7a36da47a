#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bw {

// Starts a thread running `body`; nullopt when the system gives no thread.
using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body)>;

// The system's own threads.
ThreadStarter system_threads();

// How many workers a pool keeps, and how far it grows while they are stuck.
struct PoolLimits {
    // Workers started as tasks arrive and kept for the life of the pool.
    std::size_t bound = 1;
    // The most workers the pool ever runs, the bound's included.
    std::size_t cap = 1;
    // Every worker busy on its task for this long counts as stuck (a hung mount, a peer that
    // never answers), not merely busy.
    std::chrono::milliseconds stuck_after{20};
    // A worker past the bound that finds nothing to do for this long ends.
    std::chrono::milliseconds surplus_idle_for{10'000};
};

// A pool of `bound` threads, started as tasks arrive and none is free, and kept. A task that finds
// every worker busy waits in the queue, so waiting tasks cost memory, not threads; but when every
// worker has been busy on its task for `stuck_after`, the pool starts one more worker, again
// after each further `stuck_after` while tasks still wait, up to `cap`. So a few tasks stuck on
// one resource never keep a quick task behind them waiting for long. Workers past the bound end
// after `surplus_idle_for` without work. The check runs on each push and, while tasks wait, on a
// watchdog thread of the pool that ends once the queue is empty. A task never waits for a worker
// that cannot start: while no worker runs and none can be started, it runs on the caller's
// thread instead.
class WorkerPool {
public:
    WorkerPool(PoolLimits limits, ThreadStarter start_thread);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs what is queued, then joins the workers.
    ~WorkerPool();

    void push(std::function<void()> task);

private:
    using Clock = std::chrono::steady_clock;

    struct Worker {
        std::thread thread;
        // Since when it runs its current task; empty while it waits for one or is starting.
        std::optional<Clock::time_point> busy_since;
    };

    bool start_worker();
    void start_watchdog();
    // When every worker will have been stuck long enough for one more to start; empty while a
    // worker is free or about to be.
    std::optional<Clock::time_point> stuck_from() const;
    void work(Worker& self);
    void watch();

    const PoolLimits limits_;
    const ThreadStarter start_thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // Wakes the watchdog when a worker takes a task or the pool stops.
    std::condition_variable taken_;
    std::deque<std::function<void()>> queue_;
    // A list, so that each worker's entry stays put while others come and go.
    std::list<Worker> workers_;
    std::size_t idle_ = 0;
    // Joinable while the watchdog runs.
    std::thread watchdog_;
    // Threads that have ended, joined by the next push or the destructor.
    std::vector<std::thread> ended_;
    bool stopping_ = false;
};

// The bound of the host's quick lane: the machine's cores, but never fewer than a few.
std::size_t host_worker_count();

// What a task waits on. Each kind has a pool of its own, so that tasks stuck on one kind (a
// locked keyring, a stalled disk, a server that never answers) never hold up another kind, nor
// the quick commands.
enum class TaskLane {
    // Work that waits on nothing outside the process: answers from memory, decoding, preparing
    // a request.
    quick,
    // The file system.
    files,
    // The user's keyring, which may wait for the user to unlock it.
    keyring,
    // Another program or a server: update transfers, the desktop shell, a restart.
    remote,
};

// How many workers the lane keeps.
std::size_t lane_worker_bound(TaskLane lane);

// How many workers the lane runs at most while those it keeps are stuck.
std::size_t lane_worker_cap(TaskLane lane);

// The host's task runtime: a pool per lane for the life of the process, its workers started as
// tasks arrive. Tasks run in no particular order; the caller never waits, except as the pool
// above says.
void spawn_task(TaskLane lane, std::function<void()> task);

}  // namespace bw
