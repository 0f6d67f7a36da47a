#pragma once

#include <functional>

namespace bw::gtk {

// Runs `work` on the main thread's event loop, from any thread.
void run_on_main(std::function<void()> work);

}  // namespace bw::gtk
