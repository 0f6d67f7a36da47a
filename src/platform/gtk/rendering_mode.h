#pragma once

namespace bw::gtk {

// Decides WebKit's rendering mode from the machine before GTK starts, and logs it.
void choose_rendering_mode();

}  // namespace bw::gtk
