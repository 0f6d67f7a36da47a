#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/result.h"

namespace bw {
struct AppContext;
}

namespace bw::ota_updater {

// Finds the application cache folder, afresh at every use; nullopt when the system names none.
using ApplicationCacheLookup = std::function<std::optional<std::filesystem::path>()>;

// The host's lookup: the per-user local data folder joined with the application identifier.
ApplicationCacheLookup host_application_cache_lookup(const AppContext& app);

// The OTA cache folder, "ota" inside the application cache folder; nullopt when that is unknown.
std::optional<std::filesystem::path> ota_cache_folder_in(
    const std::optional<std::filesystem::path>& application_cache_folder);

// Finds the OTA cache folder, creates it with any missing parents, removes the temporary files
// of runs that have ended, and logs its path; fails with the "Failed to resolve cache dir: …" or
// "Failed to create OTA dir: …" text.
Result<std::filesystem::path> prepare_ota_cache_folder(
    const std::optional<std::filesystem::path>& application_cache_folder);

}  // namespace bw::ota_updater
