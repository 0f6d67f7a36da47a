#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bw {

// Starts a thread running `body`; nullopt when the system gives no thread.
using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body)>;

// The system's own threads.
ThreadStarter system_threads();

// A pool of at most `max_workers` threads, started as tasks arrive and none is free, and kept.
// A task that finds every worker busy waits in the queue, so any number of waiting tasks costs
// memory, not threads. A task never waits for a worker that cannot start: while no worker runs
// and none can be started, it runs on the caller's thread instead.
class WorkerPool {
public:
    WorkerPool(std::size_t max_workers, ThreadStarter start_thread);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs what is queued, then joins the workers.
    ~WorkerPool();

    void push(std::function<void()> task);

private:
    void work();

    const std::size_t max_workers_;
    const ThreadStarter start_thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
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

// How many workers the lane may run at once.
std::size_t lane_worker_bound(TaskLane lane);

// The host's task runtime: a pool per lane for the life of the process, its workers started as
// tasks arrive. Tasks run in no particular order; the caller never waits, except as the pool
// above says.
void spawn_task(TaskLane lane, std::function<void()> task);

}  // namespace bw
