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

// The bound of the host's pool: the machine's cores, but never fewer than a few, so that one
// slow file operation does not hold up everything on a small machine.
std::size_t host_worker_count();

// The host's task runtime: one pool of host_worker_count() workers for the life of the process.
// Tasks run in no particular order; the caller never waits, except as the pool above says.
void spawn_task(std::function<void()> task);

}  // namespace bw
