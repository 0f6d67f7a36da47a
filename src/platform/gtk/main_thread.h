#pragma once

#include <functional>

namespace bw::gtk {

// Runs `work` on the main thread's event loop, from any thread (from the main thread too, on a
// later turn of the loop). Work that arrives once the loop has ended is dropped, never run.
void run_on_main(std::function<void()> work);

// Called when the event loop has returned: what the main thread would run next belongs to a
// page, window or facility that is about to go.
void end_main_thread_work();

}  // namespace bw::gtk
