#include "lib/task_runtime.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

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
    : limits_{.bound = limits.bound,
              .cap = std::max(limits.cap, limits.bound),
              .per_key = std::max<std::size_t>(limits.per_key, 1),
              .stuck_after = limits.stuck_after,
              .surplus_idle_for = limits.surplus_idle_for},
      start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // From here on no thread starts or ends on its own, so the list stays as it is. Those that
        // ended before are gone from it, and touch nothing of the pool any more.
        for (Worker& worker : workers_) threads.push_back(std::move(worker.thread));
        if (watchdog_.joinable()) threads.push_back(std::move(watchdog_));
    }
    ready_.notify_all();
    taken_.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::push(std::function<void()> task) { push(TaskKey{}, std::move(task)); }

void WorkerPool::push(TaskKey key, std::function<void()> task) {
    std::unique_lock lock(mutex_);
    const auto [found, added] = lineups_.try_emplace(key);
    Lineup& lineup = found->second;
    const bool could_start = lineup.running + lineup.queued.size() < limits_.per_key;
    // Every idle worker already has a queued task coming to it: this one needs another.
    if (could_start && startable() >= idle_) {
        if (workers_.size() < limits_.bound) {
            if (!start_worker() && workers_.empty()) {
                if (added) lineups_.erase(found);
                lock.unlock();
                task();
                return;
            }
        } else if (workers_.size() < limits_.cap) {
            start_watchdog();
        }
    }
    lineup.queued.emplace_back(arrivals_++, std::move(task));
    ++queued_;
    lock.unlock();
    if (could_start) ready_.notify_one();
}

std::size_t WorkerPool::startable() const {
    std::size_t count = 0;
    for (const auto& [key, lineup] : lineups_) {
        if (lineup.running < limits_.per_key) count += std::min(lineup.queued.size(), limits_.per_key - lineup.running);
    }
    return count;
}

WorkerPool::Lineups::iterator WorkerPool::next_lineup() {
    auto first = lineups_.end();
    for (auto each = lineups_.begin(); each != lineups_.end(); ++each) {
        const Lineup& lineup = each->second;
        if (lineup.queued.empty() || lineup.running >= limits_.per_key) continue;
        if (first == lineups_.end() || lineup.queued.front().first < first->second.queued.front().first) first = each;
    }
    return first;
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
    // Without a watchdog, the next push tries again.
    if (auto thread = start_thread_([this] { watch(); })) watchdog_ = std::move(*thread);
}

void WorkerPool::let_go(std::thread& thread) {
    // Its stack goes back as the thread ends instead of waiting for a join. Called under the
    // pool's lock as the thread's last step in the pool, so the destructor, which takes the lock,
    // never frees what the thread still uses.
    thread.detach();
}

void WorkerPool::work(Worker& self) {
    std::unique_lock lock(mutex_);
    self.activity = ThreadActivity::of_this_thread();
    for (;;) {
        if (const auto next = next_lineup(); next != lineups_.end()) {
            run_next(self, next, lock);
        } else if (stopping_ && queued_ == 0) {
            return;
        } else if (!wait_for_work(lock)) {
            let_go(self.thread);
            workers_.remove_if([&self](const Worker& worker) { return &worker == &self; });
            return;
        }
    }
}

bool WorkerPool::wait_for_work(std::unique_lock<std::mutex>& lock) {
    const auto has_work = [this] { return startable() > 0 || (stopping_ && queued_ == 0); };
    ++idle_;
    bool woken = true;
    if (workers_.size() > limits_.bound) {
        woken = ready_.wait_for(lock, limits_.surplus_idle_for, has_work);
    } else {
        ready_.wait(lock, has_work);
    }
    --idle_;
    // Another worker past the bound may have ended meanwhile, leaving this one within it.
    return woken || stopping_ || workers_.size() <= limits_.bound;
}

void WorkerPool::run_next(Worker& self, Lineups::iterator lineup, std::unique_lock<std::mutex>& lock) {
    std::function<void()> task = std::move(lineup->second.queued.front().second);
    lineup->second.queued.pop_front();
    --queued_;
    ++lineup->second.running;
    self.key = lineup->first;
    self.busy_since = self.looked_at = Clock::now();
    self.processor_time_then = self.activity->processor_time();
    self.stuck = false;
    taken_.notify_one();
    // The last queued task is taken: idle workers of a stopping pool may end.
    if (stopping_ && queued_ == 0) ready_.notify_all();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    self.busy_since.reset();
    const auto done = lineups_.find(self.key);
    if (--done->second.running == 0 && done->second.queued.empty()) lineups_.erase(done);
}

std::optional<WorkerPool::Clock::time_point> WorkerPool::look_at_workers(Clock::time_point now) {
    bool all_stuck = true;
    Clock::time_point again = now + limits_.stuck_after;
    for (Worker& worker : workers_) {
        // Starting, or between tasks: about to take one.
        if (!worker.busy_since) {
            all_stuck = false;
            continue;
        }
        if (worker.looked_at + limits_.stuck_after <= now) {
            const auto used = worker.activity->processor_time();
            const auto computed = used - worker.processor_time_then;
            worker.stuck = computed * 2 < now - worker.looked_at && !worker.activity->runnable();
            worker.looked_at = now;
            worker.processor_time_then = used;
        }
        all_stuck = all_stuck && worker.stuck;
        again = std::min(again, worker.looked_at + limits_.stuck_after);
    }
    if (all_stuck) return std::nullopt;
    return again;
}

void WorkerPool::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::size_t waiting = startable();
        if (waiting == 0) break;
        if (workers_.size() >= limits_.cap || waiting <= idle_) {
            // Nothing to do until a worker takes a task.
            taken_.wait(lock);
        } else if (const auto again = look_at_workers(Clock::now())) {
            taken_.wait_until(lock, *again);
        } else if (!start_worker()) {
            break;
        }
    }
    if (!stopping_) let_go(watchdog_);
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

std::size_t lane_workers_per_key(TaskLane lane) {
    // Half the workers the file lane keeps: a stalled mount leaves the others to the rest.
    if (lane == TaskLane::files) return std::max<std::size_t>(lane_worker_bound(lane) / 2, 1);
    return lane_worker_cap(lane);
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
            const PoolLimits limits{.bound = lane_worker_bound(each),
                                    .cap = lane_worker_cap(each),
                                    .per_key = lane_workers_per_key(each)};
            made[static_cast<std::size_t>(each)] = new WorkerPool(limits, system_threads());
        }
        return made;
    }();
    return *pools[static_cast<std::size_t>(lane)];
}

}  // namespace

void spawn_task(TaskLane lane, std::function<void()> task) { lane_pool(lane).push(std::move(task)); }

void spawn_task(TaskLane lane, TaskKey key, std::function<void()> task) {
    lane_pool(lane).push(key, std::move(task));
}

}  // namespace bw
