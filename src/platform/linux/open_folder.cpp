#include "platform/open_folder.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/started_program_setup.h"

namespace bw::platform {

Result<void> open_folder(const std::filesystem::path& folder) {
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) return fail(error->message);
    // Chosen by the type, never by what the name holds as it is started: the handler of whatever
    // was swapped in since the check could run it.
    g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (handler == nullptr || !G_IS_DESKTOP_APP_INFO(handler)) {
        return fail("the desktop has no program set to open folders");
    }
    GList uris{uri, nullptr, nullptr};
    if (!g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler), &uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                   prepare_started_program, nullptr, nullptr, nullptr, &error)) {
        return fail(error->message);
    }
    return success();
}

}  // namespace bw::platform
