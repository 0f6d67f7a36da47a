// The window shell on Linux: GTK 3 windows with WebKitGTK web views.
#include <fmt/format.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_folders.h"
#include "lib/fatal.h"
#include "lib/page_background.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/download_refusal.h"
#include "platform/gtk/garbage_collection.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/page_connection.h"
#include "platform/gtk/rendering_mode.h"
#include "shell/app_control.h"
#include "shell/application.h"
#include "shell/automation.h"
#include "shell/command_router.h"
#include "shell/core_facilities.h"
#include "shell/page_serving.h"

namespace bw {
namespace {

// WebKitGTK refuses to take over "http", so the page lives under a scheme of its own, which the
// web view treats as a secure context with persistent local storage.
constexpr const char* page_scheme = "app";
constexpr const char* page_origin = "app://localhost";

int exit_code = 0;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) text += fmt::format("{:02x}", byte);
    return text;
}

// The view and the window show the page's last background until the page paints, so the window
// never shows white, or the other theme's colour, first.
void paint_page_background(GtkWindow* window, WebKitWebView* view, PageBackground background) {
    const GdkRGBA rgba = {background.red / 255.0, background.green / 255.0, background.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &rgba);
    const std::string css =
        fmt::format("window {{ background-color: {}; }}", format_page_background(background));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void show_error_dialog(const char* primary, const char* secondary) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               primary);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
    gtk_window_set_title(GTK_WINDOW(dialog), "Brindlewharf Invoice Import");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

struct HostWindow {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<gtk::PageConnection> connection;
    bool page_committed = false;
};

class WindowShellApplication final : public Application {
public:
    WindowShellApplication(const AppContext& context, ShellBuilder builder,
                           std::vector<std::unique_ptr<Facility>> facilities)
        : context_(context),
          setup_(std::move(builder.setup)),
          call_key_(builder.call_key),
          router_(context_, builder.call_key, std::move(facilities), std::move(builder.native_handler),
                  std::move(builder.native_page_hook)) {}

    // The facilities answer the calls they still hold as they stop, and those answers lead to the
    // page connections: so the facilities end while the connections still exist.
    ~WindowShellApplication() override { router_.release_facilities(); }

    Result<void> initialise_facilities() {
        for (const auto& facility : router_.facilities()) {
            if (auto initialised = facility->initialise(context_); !initialised) {
                return fail(fmt::format("facility {} failed to initialise: {}", facility->name(),
                                        initialised.error().message));
            }
        }
        return success();
    }

    const AppContext& context() const override { return context_; }

    bool has_webview_window(std::string_view window_label, std::string_view webview_label) const override {
        for (const auto& window : windows_) {
            if (window->label == window_label && window->view != nullptr && window->label == webview_label) return true;
        }
        return false;
    }

    int run() override {
        g_idle_add(
            [](gpointer self) -> gboolean {
                gtk::guard_callback([self] { static_cast<WindowShellApplication*>(self)->on_ready(); },
                                    gtk::log_callback_failure);
                return G_SOURCE_REMOVE;
            },
            this);
        gtk_main();
        gtk::end_main_thread_work();
        return exit_code;
    }

private:
    void on_ready() {
        if (auto created = create_windows(); !created) fatal("Failed to setup app: " + created.error().message);
        if (auto set_up = setup_(*this); !set_up) fatal("Failed to setup app: " + set_up.error().message);
    }

    Result<void> create_web_context() {
        auto folder = application_cache_folder(context_);
        if (!folder) return fail("the local application-data folder is unknown");
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        if (error) return fail(fmt::format("cannot create {}: {}", folder->string(), error.message()));
        page_background_ = stored_page_background(*folder);
        const auto cache = web_engine_cache_folder(context_);

        WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
            "base-data-directory", folder->c_str(), "base-cache-directory", cache ? cache->c_str() : nullptr, nullptr);
        web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
        g_object_unref(data_manager);
        gtk::refuse_downloads(web_context_);
        // The memory cache keeps the page's own files for a reload; the bridge's answers never
        // enter it, since the bridge fetches them with POST.
        webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

        webkit_web_context_register_uri_scheme(
            web_context_, page_scheme,
            [](WebKitURISchemeRequest* request, gpointer self) {
                gtk::guard_callback([&] { static_cast<WindowShellApplication*>(self)->serve(request); },
                                    [request](const std::string& text) {
                                        gtk::finish_scheme_request(request, 500, "text/plain", {},
                                                                   Bytes(text.begin(), text.end()));
                                    });
            },
            this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);

        if (automation_requested()) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
        }
        return success();
    }

    Result<void> create_windows() {
        if (auto created = create_web_context(); !created) return created;
        for (const WindowConfig& config : context_.config.windows) {
            if (!config.create) continue;
            if (auto window = create_window(config); !window) return std::move(window).error();
        }
        return success();
    }

    Result<void> create_window(const WindowConfig& config) {
        if (config.url.empty() || config.url.find("://") != std::string::npos) {
            return fail(fmt::format("window {}: the start page must be a path of the embedded page", config.label));
        }
        auto host = std::make_unique<HostWindow>();
        host->label = config.label;
        host->connection = std::make_unique<gtk::PageConnection>(router_, config.label, page_origin);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string bridge = gtk::bridge_script(hex(call_key_), page_origin);
        // Documents of other origins never receive the bridge, nor so the key.
        const std::string own_pages = std::string(page_origin) + "/*";
        const char* const allowed[] = {own_pages.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);

        host->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                  "user-content-manager", content, "is-controlled-by-automation",
                                                  automation_requested() ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        host->connection->attach(host->view, content);
        gtk::refuse_download_answers(host->view);
        WebKitSettings* settings = webkit_web_view_get_settings(host->view);
        webkit_settings_set_enable_javascript(settings, config.javascript_disabled ? FALSE : TRUE);
        gtk::turn_off_frame_timed_collections(settings);
        if (!config.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(host->view));

        host->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(host->window);
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
        gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
        gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
        gtk_window_set_keep_above(window, config.always_on_top ? TRUE : FALSE);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
        gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
        if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
        set_default_icon(window);
        paint_page_background(window, host->view, page_background_);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host->view));

        g_signal_connect(host->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                             gtk_widget_destroy(GTK_WIDGET(w));
                         }),
                         host->window);
        g_signal_connect(host->window, "destroy", G_CALLBACK(on_window_destroyed), this);
        g_signal_connect(host->view, "load-changed", G_CALLBACK(on_load_changed), host.get());
        g_signal_connect(host->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), host.get());

        const std::string start = fmt::format("{}/{}", page_origin, config.url);
        webkit_web_view_load_uri(host->view, start.c_str());
        if (config.visible) gtk_widget_show_all(host->window);
        if (config.maximized) gtk_window_maximize(window);
        if (config.fullscreen) gtk_window_fullscreen(window);
        windows_.push_back(std::move(host));
        return success();
    }

    void set_default_icon(GtkWindow* window) const {
        const Icon& icon = context_.default_icon;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                     static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
    }

    void serve(WebKitURISchemeRequest* request) {
        const std::string_view path = webkit_uri_scheme_request_get_path(request);
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (gtk::origin_of(uri) != page_origin) {
            gtk::finish_scheme_request(request, 404, "text/plain", {}, {});
            return;
        }
        if (path.starts_with("/__bw/")) {
            for (const auto& window : windows_) {
                if (window->view == view) {
                    window->connection->handle_scheme_request(request);
                    return;
                }
            }
            gtk::finish_scheme_request(request, 404, "text/plain", {}, {});
            return;
        }
        // The full URL, so that a query or fragment reaches the lookup, which drops them.
        const std::string_view full(uri);
        const std::string_view url_path = full.substr(std::string_view(page_origin).size());
        PageResponse response = serve_page_file(context_.page_files, url_path, page_origin,
                                                context_.config.security.content_security_policy);
        gtk::finish_scheme_request(request, response.status, response.content_type, response.headers,
                                   std::move(response.body));
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer host) {
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<HostWindow*>(host)->page_committed = true;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer host) {
        if (static_cast<HostWindow*>(host)->page_committed) return;
        constexpr const char* primary = "Could not start the web engine (WebKitGTK).";
        constexpr const char* secondary =
            "Make sure the WebKitGTK 4.1 runtime (package libwebkit2gtk-4.1-0) is installed for this system.";
        std::fprintf(stderr, "%s %s\n", primary, secondary);
        show_error_dialog(primary, secondary);
        fatal("Failed to setup app: the web engine could not be started");
    }

    // The window's record stays: answers still on their way hold on to its page connection.
    static void on_window_destroyed(GtkWidget* destroyed, gpointer self) {
        auto& app = *static_cast<WindowShellApplication*>(self);
        bool any_open = false;
        for (const auto& window : app.windows_) {
            if (window->window == destroyed) {
                window->connection->detach();
                window->window = nullptr;
                window->view = nullptr;
            }
            any_open = any_open || window->window != nullptr;
        }
        if (!any_open) gtk_main_quit();
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto& app = *static_cast<WindowShellApplication*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, app.context_.config.product_name.c_str());
        const SemanticVersion& version = app.context_.package.version;
        webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                            static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                             auto& owner = *static_cast<WindowShellApplication*>(data);
                             return owner.windows_.empty() ? nullptr : owner.windows_.front()->view;
                         }),
                         &app);
    }

    const AppContext& context_;
    SetupHook setup_;
    CallKey call_key_;
    CommandRouter router_;
    WebKitWebContext* web_context_ = nullptr;
    PageBackground page_background_ = dark_theme_background;
    std::vector<std::unique_ptr<HostWindow>> windows_;
};

}  // namespace

Result<std::unique_ptr<Application>> build_application(ShellBuilder builder, const AppContext& context) {
    gtk::choose_rendering_mode();
    // The window's class (X11) and application id (Wayland) come from this name; desktops match
    // them to the installed desktop entry, which is named after the identifier.
    g_set_prgname(context.config.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return fail(fmt::format("cannot open a display (DISPLAY={}); the program needs a graphical session",
                                display != nullptr ? display : "unset"));
    }
    std::vector<std::unique_ptr<Facility>> facilities = make_core_facilities();
    for (auto& facility : builder.facilities) facilities.push_back(std::move(facility));
    builder.facilities.clear();

    auto application = std::make_unique<WindowShellApplication>(context, std::move(builder), std::move(facilities));
    if (auto initialised = application->initialise_facilities(); !initialised) return std::move(initialised).error();
    return std::unique_ptr<Application>(std::move(application));
}

void exit_application(int code) {
    gtk::run_on_main([code] {
        exit_code = code;
        gtk_main_quit();
    });
}

}  // namespace bw
