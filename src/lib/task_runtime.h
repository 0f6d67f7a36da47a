#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "lib/thread_activity.h"

namespace bw {

// Starts a thread running `body`; nullopt when the system gives no thread.
using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body)>;

// The system's own threads.
ThreadStarter system_threads();

// Tasks that share a key (the mount a file task works on) hold at most a share of their pool's
// workers, so that many of them stuck on one thing leave the others room.
using TaskKey = std::uint64_t;

// How many workers a pool keeps, how far it grows while they wait, and how many one key holds.
struct PoolLimits {
    // Workers started as tasks arrive and kept for the life of the pool.
    std::size_t bound = 1;
    // The most workers the pool ever runs, the bound's included.
    std::size_t cap = 1;
    // The most workers the tasks of one key hold at once; the key's further tasks wait while
    // other keys' tasks go first.
    std::size_t per_key = std::numeric_limits<std::size_t>::max();
    // A worker busy on its task and waiting for this long, not using the processor, counts as
    // stuck (a hung mount, a peer that never answers).
    std::chrono::milliseconds stuck_after{20};
    // A worker past the bound that finds nothing to do for this long ends.
    std::chrono::milliseconds surplus_idle_for{10'000};
};

// A pool of `bound` threads, started as tasks arrive and none is free, and kept. A task that finds
// every worker busy waits in the queue, so waiting tasks cost memory, not threads; but when every
// worker is stuck on its task, waiting on something outside the pool, the pool starts one more
// worker, again after each further `stuck_after` while tasks still wait, up to `cap`. So a few
// tasks stuck on one resource never keep a quick task behind them waiting for long, while work
// that computes never runs on more workers than the bound: more would only share the same
// processors. A worker counts as stuck when, over the last `stuck_after`, it used the processor
// for less than half the time and is not ready to run now (a computing thread on a busy machine
// is). The check runs on a watchdog thread of the pool while tasks wait and no worker is free;
// it ends once none waits. Workers past the bound end after `surplus_idle_for` without work,
// and each thread that ends on its own gives back its stack as it ends. A task never waits for a
// worker that cannot start: while no worker runs and none can be started, it runs on the
// caller's thread instead.
class WorkerPool {
public:
    WorkerPool(PoolLimits limits, ThreadStarter start_thread);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs what is queued, then joins the threads it has.
    ~WorkerPool();

    void push(std::function<void()> task);
    void push(TaskKey key, std::function<void()> task);

private:
    using Clock = std::chrono::steady_clock;

    struct Worker {
        std::thread thread;
        // Set by the worker's own thread as it starts.
        std::optional<ThreadActivity> activity;
        // Since when it runs its current task, and the task's key; empty while it has none.
        std::optional<Clock::time_point> busy_since;
        TaskKey key = 0;
        // The watchdog's last look at it: when, its processor time then, and whether it was
        // stuck over the time before.
        Clock::time_point looked_at;
        std::chrono::nanoseconds processor_time_then{};
        bool stuck = false;
    };

    // One key's tasks: those queued in the order they came, and how many run.
    struct Lineup {
        std::deque<std::pair<std::uint64_t, std::function<void()>>> queued;
        std::size_t running = 0;
    };
    using Lineups = std::map<TaskKey, Lineup>;

    // How many queued tasks a worker could start now: each key's, up to its share.
    std::size_t startable() const;
    // The key whose queued task came first among those a worker may start now.
    Lineups::iterator next_lineup();
    bool start_worker();
    void start_watchdog();
    void work(Worker& self);
    // Waits for a task to start, or for the pool to stop; false when a worker past the bound
    // found none for `surplus_idle_for`.
    bool wait_for_work(std::unique_lock<std::mutex>& lock);
    void run_next(Worker& self, Lineups::iterator lineup, std::unique_lock<std::mutex>& lock);
    // Takes a thread that ends on its own out of the pool.
    static void let_go(std::thread& thread);
    // Looks again at the busy workers last seen at least `stuck_after` ago; nullopt once every
    // worker is stuck, otherwise when to look again.
    std::optional<Clock::time_point> look_at_workers(Clock::time_point now);
    void watch();

    const PoolLimits limits_;
    const ThreadStarter start_thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // Wakes the watchdog when a worker takes a task or the pool stops.
    std::condition_variable taken_;
    Lineups lineups_;
    std::size_t queued_ = 0;
    std::uint64_t arrivals_ = 0;
    // A list, so that each worker's entry stays put while others come and go.
    std::list<Worker> workers_;
    std::size_t idle_ = 0;
    // Joinable while the watchdog runs.
    std::thread watchdog_;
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
    // The file system. Its tasks are keyed by the mount they work on, so that a stalled mount
    // holds only its share of the workers.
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

// How many workers the tasks of one key hold at most in the lane.
std::size_t lane_workers_per_key(TaskLane lane);

// The host's task runtime: a pool per lane for the life of the process, its workers started as
// tasks arrive. Tasks run in no particular order; the caller never waits, except as the pool
// above says. A task without a key shares the key 0 with the others without one.
void spawn_task(TaskLane lane, std::function<void()> task);
void spawn_task(TaskLane lane, TaskKey key, std::function<void()> task);

}  // namespace bw
