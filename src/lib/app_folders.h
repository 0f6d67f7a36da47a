#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace bw {

struct AppContext;

// The per-user folder named by the application identifier: the web view's data folder and the
// parent of the OTA cache folder. nullopt when the system names no local application-data folder.
std::optional<std::filesystem::path> application_cache_folder(const AppContext& context);

// The web engine's cache folder: the per-user cache folder joined with the application
// identifier. nullopt when the system names none.
std::optional<std::filesystem::path> web_engine_cache_folder(const AppContext& context);

// What the host and its web engine keep, all of it the host's own and none of it the page's: the
// data folder (the web view's storage, the page's background colour, the OTA cache folder), the
// web engine's cache folder, the configuration folder named by the identifier, and the running
// program's file, which an update replaces and the next start runs. Those the system cannot
// name are left out.
std::vector<std::filesystem::path> host_own_places(const AppContext& context);

}  // namespace bw
