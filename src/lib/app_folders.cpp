/*
 * Derives the host's per-user folders by joining the application identifier from the context onto
 * folders the system names. Each public function goes through one helper, which gives nullopt when
 * the system names no such base.
 */
#include "lib/app_folders.h"

#include "app_context/app_context.h"
#include "platform/known_folders.h"
#include "platform/running_program.h"

namespace bw {
namespace {

std::optional<std::filesystem::path> identifier_folder_in(platform::KnownFolder base, const AppContext& context) {
    auto folder = platform::known_folder(base);
    if (!folder) return std::nullopt;
    return *folder / context.config.identifier;
}

}  // namespace

std::optional<std::filesystem::path> application_cache_folder(const AppContext& context) {
    return identifier_folder_in(platform::KnownFolder::LocalAppData, context);
}

std::optional<std::filesystem::path> web_engine_cache_folder(const AppContext& context) {
    return identifier_folder_in(platform::KnownFolder::LocalCache, context);
}

std::vector<std::filesystem::path> host_own_places(const AppContext& context) {
    std::vector<std::filesystem::path> places;
    // The result keeps this order, and a base the system cannot name is skipped rather than
    // reported.
    for (const auto base : {platform::KnownFolder::LocalAppData, platform::KnownFolder::LocalCache,
                            platform::KnownFolder::Configuration}) {
        if (auto folder = identifier_folder_in(base, context)) places.push_back(std::move(*folder));
    }
    // The program's own file goes last, and only when it can be found.
    if (auto program = platform::running_program_file()) places.push_back(std::move(program).value());
    return places;
}

}  // namespace bw
