#include "platform/known_folders.h"

#include <glib.h>

namespace bw::platform {
namespace {

std::optional<std::filesystem::path> non_empty(const char* path) {
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
    // GLib reads the XDG base and user-dirs settings: XDG_DATA_HOME (else ~/.local/share),
    // XDG_CACHE_HOME (~/.cache), XDG_CONFIG_HOME (~/.config), user-dirs.dirs for documents,
    // downloads and desktop, TMPDIR for the temporary folder.
    switch (folder) {
        case KnownFolder::Home: return non_empty(g_get_home_dir());
        case KnownFolder::Documents: return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
        case KnownFolder::Downloads: return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
        case KnownFolder::Desktop: return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
        case KnownFolder::Temp: return non_empty(g_get_tmp_dir());
        case KnownFolder::LocalAppData: return non_empty(g_get_user_data_dir());
        case KnownFolder::LocalCache: return non_empty(g_get_user_cache_dir());
        case KnownFolder::Configuration: return non_empty(g_get_user_config_dir());
    }
    return std::nullopt;
}

}  // namespace bw::platform
