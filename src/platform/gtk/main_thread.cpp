#include "platform/gtk/main_thread.h"

#include <glib.h>

#include <atomic>

#include "platform/gtk/callback_guard.h"

namespace bw::gtk {
namespace {

std::atomic<bool> loop_ended{false};

gboolean run_work(gpointer data) {
    // Checked again here: work queued just before the end may meet a context iterated in teardown.
    if (!loop_ended.load()) guard_callback(*static_cast<std::function<void()>*>(data), log_callback_failure);
    return G_SOURCE_REMOVE;
}

}  // namespace

void run_on_main(std::function<void()> work) {
    if (loop_ended.load()) return;
    // An idle source of the default context runs only where that context is iterated, the main
    // loop. g_main_context_invoke would run it at once on a thread that can take the context,
    // which any thread can once the loop has returned.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_work, new std::function<void()>(std::move(work)),
                          [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void end_main_thread_work() { loop_ended.store(true); }

}  // namespace bw::gtk
