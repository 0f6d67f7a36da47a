#pragma once

#include <cstdint>
#include <string_view>

#include "app_context/app_context.h"
#include "ipc/command_call.h"

namespace bw {

// The handler of the page's own commands. For a known name it moves the call into a native
// command task on the task runtime and returns true at once; for an unknown name it returns
// false and leaves the call untouched and unanswered.
bool dispatch_native_command(ipc::CommandCall& call, const AppContext& context);

// The web view now shows `document`: what the native commands of its earlier documents still
// wait for on the network goes.
void release_native_page(std::string_view webview_label, std::uint64_t document);

}  // namespace bw
