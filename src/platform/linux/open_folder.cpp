#include "platform/open_folder.h"

#include <gio/gio.h>

namespace bw::platform {

Result<void> open_folder(const std::filesystem::path& folder) {
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) return fail(error->message);
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) return fail(error->message);
    return success();
}

}  // namespace bw::platform
