#pragma once

#include <filesystem>
#include <optional>

namespace bw::platform {

enum class KnownFolder { Home, Documents, Downloads, Desktop, Temp, LocalAppData, LocalCache, Configuration };

// The current user's folder of that kind, or nullopt when the system does not say.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace bw::platform
