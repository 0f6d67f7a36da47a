#pragma once

#include <filesystem>

#include "core/result.h"

namespace bw::platform {

// Shows a local folder in the desktop's file manager: the desktop's default handler for folders is
// started with the path, whatever the path holds by then, so a file swapped into its place is
// handed to the file manager too, never to a program of its own type. No command line is
// involved. Fails with the desktop's own text, or a plain one when no handler for folders is set.
Result<void> open_folder(const std::filesystem::path& folder);

}  // namespace bw::platform
