#pragma once

#include <string>
#include <string_view>

namespace bw::gtk {

inline constexpr std::string_view ipc_handler_name = "bwIpc";

// The host bridge for the page's own top-level document, carrying the run's call key in its
// closure, out of reach of the page's scripts.
std::string bridge_script(std::string_view call_key_hex, std::string_view page_origin);

}  // namespace bw::gtk
