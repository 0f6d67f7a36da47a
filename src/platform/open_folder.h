#pragma once

#include <filesystem>

#include "core/result.h"

namespace bw::platform {

// Shows an existing local folder in the desktop's file manager through the desktop's default
// handler for folders; no command line is involved. Fails with the desktop's own text.
Result<void> open_folder(const std::filesystem::path& folder);

}  // namespace bw::platform
