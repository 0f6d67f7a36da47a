#pragma once

#include <string>
#include <string_view>

namespace bw::gtk {

inline constexpr std::string_view ipc_handler_name = "bwIpc";

// The host bridge injected into the top frame, carrying the run's call key in its closure.
std::string bridge_script(std::string_view call_key_hex, std::string_view page_origin);

}  // namespace bw::gtk
