#include "lib/task_runtime.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace bw {
namespace {

// Grows by one worker whenever a task arrives and none is idle, and keeps its workers: a command
// that blocks on a slow peer never holds up the others, and a quiet program runs few threads.
class WorkerPool {
public:
    void push(std::function<void()> task) {
        bool add_worker = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
            if (idle_ > 0) {
                --idle_;
                ++wake_ups_;
            } else {
                add_worker = true;
            }
        }
        if (add_worker) {
            std::thread([this] { work(); }).detach();
        } else {
            ready_.notify_one();
        }
    }

private:
    [[noreturn]] void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                ++idle_;
                // push() hands out one wake-up per idle worker it counts on.
                ready_.wait(lock, [this] { return wake_ups_ > 0; });
                --wake_ups_;
                continue;
            }
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
    std::size_t wake_ups_ = 0;
};

}  // namespace

void spawn_task(std::function<void()> task) {
    // Never destroyed: detached workers still wait on its condition variable at process exit,
    // and destroying it under them hangs the exit.
    static WorkerPool* const pool = new WorkerPool;
    pool->push(std::move(task));
}

}  // namespace bw
