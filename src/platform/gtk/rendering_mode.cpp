#include "platform/gtk/rendering_mode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace bw::gtk {
namespace {

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0" ? "off" : "on";
}

}  // namespace

void choose_rendering_mode() {
    // DMA-BUF rendering needs a GPU render node; without one (Xvfb, most virtual machines) it
    // gives blank windows. A value the user set stays.
    if (!has_render_node()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    std::fprintf(stderr, "[host] rendering: compositing %s, DMA-BUF renderer %s, GPU render node %s\n",
                 setting("WEBKIT_DISABLE_COMPOSITING_MODE"), setting("WEBKIT_DISABLE_DMABUF_RENDERER"),
                 has_render_node() ? "present" : "absent");
}

}  // namespace bw::gtk
