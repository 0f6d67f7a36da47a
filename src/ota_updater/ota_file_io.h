#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "ota_updater/ota_path_rule.h"

// The OTA commands' whole-file operations on a path the OTA path rule accepted. Each opens what
// lies below the OTA cache folder without following a link out of it. Failures carry the
// system's error text, or one of the fixed texts of ota_texts.h; a path holding a NUL is
// refused before it reaches the system.
namespace bw::ota_updater {

// Whether the entry's status can be read, links below the folder followed; any failure is false.
bool entry_exists(const OtaPath& path);

// The file's bytes, read into one allocation of its size when the size is known. Anything but
// a regular file is refused without waiting on it.
Result<std::string> read_whole_file(const OtaPath& path);

// Creates or truncates the file in place and writes every byte; creates no folder and refuses
// anything but a regular file without waiting on it.
Result<void> write_whole_file(const OtaPath& path, std::string_view bytes);

}  // namespace bw::ota_updater
