#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_context/grants.h"
#include "app_context/page_files.h"
#include "app_context/semver.h"
#include "ipc/json.h"

namespace bw {

// One window definition; keys that are not set stay empty and the window layer uses its default.
struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
};

struct SecurityConfig {
    std::optional<std::string> content_security_policy;
    bool freeze_prototype = false;
    bool global_script_interface = false;
};

struct DevelopmentConfig {
    std::string dev_url;       // never read by a built program
    std::string frontend_dist;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::map<std::string, Json, std::less<>> facility_settings;
    DevelopmentConfig development;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

// Built once at start and read-only afterwards, from any thread.
struct AppContext {
    AppConfig config;
    PageFileTable page_files;
    Icon default_icon;
    PackageInfo package;
    Grants grants;
};

// Generated from config/ at build time.
AppContext build_app_context(const PageFileTable& page_files);

}  // namespace bw
