#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "ota_updater/ota_cache_folder.h"

namespace bw::ota_updater {

// A path the rule accepted, split where the OTA cache folder ends, so that the file operations
// can open what lies below the folder without following a link out of it.
struct OtaPath {
    std::filesystem::path folder;   // the OTA cache folder, absolute and normalised
    std::filesystem::path beneath;  // one or more names below it; a trailing "/" asks for a folder
};

// The OTA path rule: accepts only a path that names something inside the OTA cache folder,
// judged by names alone. A relative path is completed from `current_folder`; "." and ".." are
// resolved lexically; "/" is the only separator and names compare exactly. The folder itself,
// a sibling such as "ota2" and the empty text are refused, as is everything when the folder
// or, for a relative path, the current folder is unknown. Answers the normalised path, split
// where the folder ends, which the command then uses.
Result<OtaPath> apply_ota_path_rule(std::string_view candidate,
                                    const std::optional<std::filesystem::path>& ota_cache_folder,
                                    const std::optional<std::filesystem::path>& current_folder);

// The rule against the OTA cache folder as `lookup` finds it at this call, a relative path
// completed from the process's current folder.
Result<OtaPath> apply_ota_path_rule(std::string_view candidate, const ApplicationCacheLookup& lookup);

// The process's current folder, or nullopt when the system cannot say.
std::optional<std::filesystem::path> process_current_folder();

}  // namespace bw::ota_updater
