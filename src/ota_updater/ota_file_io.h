#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

// The OTA commands' whole-file operations. Failures carry the system's error text, or one of
// the fixed texts of ota_texts.h; a path holding a NUL is refused before it reaches the system.
namespace bw::ota_updater {

// Whether the entry's status can be read, links followed; any failure is false.
bool entry_exists(const std::filesystem::path& path);

// The file's bytes, read into one allocation of its size when the size is known.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates or truncates the file in place and writes every byte; creates no folder.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace bw::ota_updater
