#pragma once

#include <filesystem>

#include "core/result.h"

namespace bw::platform {

// The file the running program was started from. After an update has replaced that file, this
// is the path that now holds the new version.
Result<std::filesystem::path> running_program_file();

}  // namespace bw::platform
