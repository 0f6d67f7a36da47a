#pragma once

#include <filesystem>
#include <optional>

namespace bw {

struct AppContext;

// The per-user folder named by the application identifier: the web view's data folder and the
// parent of the OTA cache folder. nullopt when the system names no local application-data folder.
std::optional<std::filesystem::path> application_cache_folder(const AppContext& context);

}  // namespace bw
