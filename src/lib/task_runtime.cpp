#include "lib/task_runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bw {
namespace {

class WorkerPool {
public:
    WorkerPool() {
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 16U);
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void push(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    [[noreturn]] void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace

void spawn_task(std::function<void()> task) {
    // Never destroyed: detached workers still wait on its condition variable at process exit,
    // and destroying it under them hangs the exit.
    static WorkerPool* const pool = new WorkerPool;
    pool->push(std::move(task));
}

}  // namespace bw
