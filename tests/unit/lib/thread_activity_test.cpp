/*
 * Checks that ThreadActivity, taken by a thread of itself, tells a thread spinning on a flag from
 * one blocked on a condition variable. The spinner's processor time must grow and it must read
 * runnable, while the waiter must read not runnable. Each helper publishes its handle through a
 * promise before it loops or waits, so the test only reads handles of threads already started. The
 * shared flag, set under the mutex, ends both helpers before they are joined.
 */
#include "lib/thread_activity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace bw {
namespace {

// Whether `holds` comes true while the test waits for it; a bound, not a timing.
template <class Condition>
bool comes_true(Condition holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ThreadActivity, TellsAThreadThatComputesFromOneThatSleeps) {
    std::promise<ThreadActivity> computing_seen;
    std::atomic<bool> done{false};
    std::thread computing([&] {
        computing_seen.set_value(ThreadActivity::of_this_thread());
        while (!done) {
        }
    });
    std::promise<ThreadActivity> sleeping_seen;
    std::mutex mutex;
    std::condition_variable woken;
    std::thread sleeping([&] {
        sleeping_seen.set_value(ThreadActivity::of_this_thread());
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return done.load(); });
    });
    const ThreadActivity computes = computing_seen.get_future().get();
    const ThreadActivity sleeps = sleeping_seen.get_future().get();

    const auto computed_before = computes.processor_time();
    EXPECT_TRUE(comes_true([&] { return computes.processor_time() > computed_before; }));
    EXPECT_TRUE(comes_true([&] { return computes.runnable(); }));
    EXPECT_TRUE(comes_true([&] { return !sleeps.runnable(); }));
    // The test thread is running this very check, so it must read runnable at once, with no
    // waiting.
    EXPECT_TRUE(ThreadActivity::of_this_thread().runnable());

    {
        // Setting the flag under the mutex keeps the waiter from missing the notify between
        // testing its predicate and blocking.
        std::lock_guard lock(mutex);
        done = true;
    }
    woken.notify_all();
    computing.join();
    sleeping.join();
}

}  // namespace
}  // namespace bw
