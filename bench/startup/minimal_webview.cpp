// The bare engine, as a yardstick for the host's start-up and memory: one 1280x800 window whose
// web view loads the host's embedded page from the same page-file table, and nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "app_context/page_files.h"
#include "platform/gtk/rendering_mode.h"
#include "shell/page_serving.h"

namespace {

constexpr const char* page_origin = "app://localhost";

void serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string_view path = webkit_uri_scheme_request_get_uri(request) + std::strlen(page_origin);
    auto* page = new bw::PageResponse(bw::serve_page_file(bw::embedded_page_files(), path, page_origin, std::nullopt));
    GBytes* bytes = g_bytes_new_with_free_func(page->body.data(), page->body.size(),
                                               [](gpointer owned) { delete static_cast<bw::PageResponse*>(owned); },
                                               page);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     page->content_type.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// WebDriver starts the program with "--automation" and drives the one web view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer given) { return WEBKIT_WEB_VIEW(given); }),
                     view);
}

}  // namespace

int main(int argc, char** argv) {
    const bool automation = argc == 2 && std::string_view(argv[1]) == "--automation";
    // Rendered as the host renders in the same environment, so that the two compare.
    bw::gtk::choose_rendering_mode();
    gtk_init(nullptr, nullptr);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(view, "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
