#include "lib/app_folders.h"

#include "app_context/app_context.h"
#include "platform/known_folders.h"

namespace bw {

std::optional<std::filesystem::path> application_cache_folder(const AppContext& context) {
    auto base = platform::known_folder(platform::KnownFolder::LocalAppData);
    if (!base) return std::nullopt;
    return *base / context.config.identifier;
}

}  // namespace bw
