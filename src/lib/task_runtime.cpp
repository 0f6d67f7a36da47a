#include "lib/task_runtime.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace bw {

ThreadStarter system_threads() {
    return [](std::function<void()> body) -> std::optional<std::thread> {
        try {
            return std::thread(std::move(body));
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    };
}

WorkerPool::WorkerPool(std::size_t max_workers, ThreadStarter start_thread)
    : max_workers_(max_workers), start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::push(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    // Every idle worker already has a queued task coming to it: this one needs another.
    if (queue_.size() >= idle_ && workers_.size() < max_workers_) {
        if (auto worker = start_thread_([this] { work(); })) {
            workers_.push_back(std::move(*worker));
        } else if (workers_.empty()) {
            lock.unlock();
            task();
            return;
        }
    }
    queue_.push_back(std::move(task));
    lock.unlock();
    ready_.notify_one();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        --idle_;
        if (queue_.empty()) return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

std::size_t host_worker_count() {
    constexpr std::size_t at_least = 4;
    return std::max<std::size_t>(std::thread::hardware_concurrency(), at_least);
}

std::size_t lane_worker_bound(TaskLane lane) {
    switch (lane) {
        case TaskLane::quick: return host_worker_count();
        case TaskLane::files: return host_worker_count();
        // The keyring answers one call at a time; more workers would only wait on it.
        case TaskLane::keyring: return 2;
        case TaskLane::remote: return 4;
    }
    return 1;
}

namespace {

WorkerPool& lane_pool(TaskLane lane) {
    // Never destroyed: tasks may still be queued or running when the process exits, and joining
    // workers that wait on a slow peer would hold up the exit.
    static const std::array<WorkerPool*, 4> pools = [] {
        std::array<WorkerPool*, 4> made{};
        for (const TaskLane each : {TaskLane::quick, TaskLane::files, TaskLane::keyring, TaskLane::remote}) {
            made[static_cast<std::size_t>(each)] = new WorkerPool(lane_worker_bound(each), system_threads());
        }
        return made;
    }();
    return *pools[static_cast<std::size_t>(lane)];
}

}  // namespace

void spawn_task(TaskLane lane, std::function<void()> task) { lane_pool(lane).push(std::move(task)); }

}  // namespace bw
