#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.h"

namespace bw {

// Replaces `program_file` with `package`, the new program file: written beside it, made executable
// and renamed over it in one step, so the file is always either the old or the whole new program.
// Refuses when the program's folder is not writable; the running process is left alone.
Result<void> install_package(std::span<const std::uint8_t> package, const std::filesystem::path& program_file);

}  // namespace bw
