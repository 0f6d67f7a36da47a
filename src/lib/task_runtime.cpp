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

WorkerPool::WorkerPool(PoolLimits limits, ThreadStarter start_thread)
    : limits_{limits.bound, std::max(limits.cap, limits.bound), limits.stuck_after, limits.surplus_idle_for},
      start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // From here on no worker starts or ends on its own, so the list stays as it is.
        for (Worker& worker : workers_) threads.push_back(std::move(worker.thread));
        if (watchdog_.joinable()) threads.push_back(std::move(watchdog_));
        for (std::thread& ended : ended_) threads.push_back(std::move(ended));
    }
    ready_.notify_all();
    taken_.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::push(std::function<void()> task) {
    std::vector<std::thread> ended;
    std::unique_lock lock(mutex_);
    ended.swap(ended_);
    // Every idle worker already has a queued task coming to it: this one needs another.
    if (queue_.size() >= idle_) {
        if (workers_.size() < limits_.bound) {
            if (!start_worker() && workers_.empty()) {
                lock.unlock();
                for (std::thread& thread : ended) thread.join();
                task();
                return;
            }
        } else if (workers_.size() < limits_.cap) {
            const auto stuck = stuck_from();
            if (stuck && *stuck <= Clock::now()) start_worker();
            start_watchdog();
        }
    }
    queue_.push_back(std::move(task));
    lock.unlock();
    ready_.notify_one();
    // Each has ended its work already; joining only frees what is left of it.
    for (std::thread& thread : ended) thread.join();
}

bool WorkerPool::start_worker() {
    Worker& worker = workers_.emplace_back();
    // The worker waits for the lock this thread holds, so its entry is complete before it runs.
    if (auto thread = start_thread_([this, &worker] { work(worker); })) {
        worker.thread = std::move(*thread);
        return true;
    }
    workers_.pop_back();
    return false;
}

void WorkerPool::start_watchdog() {
    if (watchdog_.joinable()) return;
    // Without a watchdog, the next push still checks.
    if (auto thread = start_thread_([this] { watch(); })) watchdog_ = std::move(*thread);
}

std::optional<WorkerPool::Clock::time_point> WorkerPool::stuck_from() const {
    if (idle_ > 0) return std::nullopt;
    Clock::time_point latest;
    for (const Worker& worker : workers_) {
        if (!worker.busy_since) return std::nullopt;
        latest = std::max(latest, *worker.busy_since);
    }
    return latest + limits_.stuck_after;
}

void WorkerPool::work(Worker& self) {
    std::unique_lock lock(mutex_);
    const auto has_work = [this] { return !queue_.empty() || stopping_; };
    for (;;) {
        ++idle_;
        bool idle_too_long = false;
        if (workers_.size() > limits_.bound) {
            idle_too_long = !ready_.wait_for(lock, limits_.surplus_idle_for, has_work);
        } else {
            ready_.wait(lock, has_work);
        }
        --idle_;
        if (queue_.empty()) {
            if (stopping_) return;
            // Another worker past the bound may have ended meanwhile.
            if (!idle_too_long || workers_.size() <= limits_.bound) continue;
            ended_.push_back(std::move(self.thread));
            workers_.remove_if([&self](const Worker& worker) { return &worker == &self; });
            return;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        self.busy_since = Clock::now();
        taken_.notify_one();
        lock.unlock();
        task();
        lock.lock();
        self.busy_since.reset();
    }
}

void WorkerPool::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !queue_.empty()) {
        const auto stuck = workers_.size() < limits_.cap ? stuck_from() : std::nullopt;
        if (!stuck) {
            // Nothing to do until a worker takes a task.
            taken_.wait(lock);
        } else if (*stuck > Clock::now()) {
            taken_.wait_until(lock, *stuck);
        } else if (!start_worker()) {
            break;
        }
    }
    if (!stopping_) ended_.push_back(std::move(watchdog_));
}

std::size_t host_worker_count() {
    constexpr std::size_t at_least = 4;
    return std::max<std::size_t>(std::thread::hardware_concurrency(), at_least);
}

std::size_t lane_worker_cap(TaskLane lane) {
    if (lane == TaskLane::keyring) return lane_worker_bound(lane);
    // Enough for a burst of stuck tasks; past it, tasks wait in the queue again.
    return 64;
}

std::size_t lane_worker_bound(TaskLane lane) {
    switch (lane) {
        case TaskLane::quick:
        case TaskLane::files: return host_worker_count();
        // The keyring answers one call at a time; more workers would only wait on it, so its
        // cap is this bound too.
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
            const PoolLimits limits{.bound = lane_worker_bound(each), .cap = lane_worker_cap(each)};
            made[static_cast<std::size_t>(each)] = new WorkerPool(limits, system_threads());
        }
        return made;
    }();
    return *pools[static_cast<std::size_t>(lane)];
}

}  // namespace

void spawn_task(TaskLane lane, std::function<void()> task) { lane_pool(lane).push(std::move(task)); }

}  // namespace bw
