#include "platform/gtk/download_refusal.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "core/escaped_for_log.h"
#include "platform/gtk/callback_guard.h"

namespace bw::gtk {
namespace {

// A data address can be megabytes long; its start tells enough.
constexpr std::size_t logged_address_length = 160;

// Called once the refusal is made, so that a failure to log it changes nothing.
void log_refusal(const char* address) noexcept {
    guard_callback(
        [address] {
            std::string_view text = address != nullptr ? address : "";
            const bool cut = text.size() > logged_address_length;
            if (cut) text = text.substr(0, logged_address_length);
            const std::string line =
                "[host] refused a download: " + escaped_for_log(text) + (cut ? "..." : "") + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        },
        log_callback_failure);
}

// As the engine reads the header: the type before any parameters, whatever its case.
bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    g_autofree char* disposition = nullptr;
    g_autoptr(GHashTable) parameters = nullptr;
    if (headers == nullptr || !soup_message_headers_get_content_disposition(headers, &disposition, &parameters)) {
        return false;
    }
    return g_ascii_strcasecmp(disposition, "attachment") == 0;
}

gboolean refuse_when_not_shown(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    if (webkit_response_policy_decision_is_mime_type_supported(answer) && !is_attachment(response)) return FALSE;
    webkit_policy_decision_ignore(decision);
    log_refusal(webkit_uri_response_get_uri(response));
    return TRUE;
}

// Cancelled as it starts, a download never reaches the choice of a file, so none is made.
void cancel_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    log_refusal(request != nullptr ? webkit_uri_request_get_uri(request) : nullptr);
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(cancel_download), nullptr);
}

void refuse_download_answers(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(refuse_when_not_shown), nullptr);
}

}  // namespace bw::gtk
