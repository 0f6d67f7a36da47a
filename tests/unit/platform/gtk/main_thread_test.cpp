#include "platform/gtk/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bw::gtk {
namespace {

void from_another_thread(std::function<void()> work) {
    std::thread([&work] { run_on_main(std::move(work)); }).join();
}

// One test: the end of the loop is for the life of the process.
TEST(RunOnMain, RunsWorkOnTheLoopsThreadAndNeverOnceTheLoopHasEnded) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread::id ran_on;
    from_another_thread([&] {
        ran_on = std::this_thread::get_id();
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ran_on, std::this_thread::get_id());

    // Once no loop holds the default context, any thread could take it: work must still wait
    // for the loop, and after the end it must not run at all, even if teardown iterates.
    std::atomic<int> ran{0};
    from_another_thread([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    end_main_thread_work();
    from_another_thread([&] { ++ran; });
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace bw::gtk
