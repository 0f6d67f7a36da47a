#pragma once

#include <filesystem>
#include <optional>

#include "app_context/app_context.h"
#include "ipc/command_call.h"

namespace bw {

// `page_background_save`: argument `color`, the background the page's theme paints as "#rrggbb";
// stores it for the next start and answers null. Runs to its end on the calling thread.
void page_background_save(ipc::CommandCall& call, const AppContext& context);

// The same command storing into `folder`, or failing when there is none.
void page_background_save(ipc::CommandCall& call, const std::optional<std::filesystem::path>& folder);

}  // namespace bw
