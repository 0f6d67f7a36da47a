#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "ipc/command_call.h"
#include "ipc/json.h"
#include "shell/command_router.h"

namespace bw::gtk {

// The command channel of one web view: takes calls from its page (script messages and POSTs to
// the page's scheme) and hands the answers back, dropping those meant for a page since reloaded.
class PageConnection {
public:
    PageConnection(const CommandRouter& router, std::string window_label, std::string page_origin);

    void attach(WebKitWebView* view, WebKitUserContentManager* content_manager);
    // The view is gone: later answers and channel messages are dropped.
    void detach();

    // A request under "/__bw/" of the page's scheme.
    void handle_scheme_request(WebKitURISchemeRequest* request);

private:
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    // Hands an answer to the page on the main thread, where `sink` finds this connection alive.
    using AnswerSink = std::function<void(ipc::Answer, PageConnection&)>;
    ipc::Reply reply_on_main(AnswerSink sink);
    // `byte_parts` are the bytes sent after the head (POST only); the reply answers the call.
    void take_call(std::string_view head, std::span<const std::uint8_t> byte_parts, ipc::Reply reply);
    ipc::Caller caller() const;
    std::string answer_envelope(ipc::Answer answer);
    void serve_bytes(WebKitURISchemeRequest* request, std::string_view id_text);
    void serve_post(WebKitURISchemeRequest* request);

    const CommandRouter& router_;
    std::string window_label_;
    std::string page_origin_;
    WebKitWebView* view_ = nullptr;
    std::uint64_t generation_ = 0;
    std::uint64_t next_bytes_id_ = 1;
    std::map<std::uint64_t, Bytes> pending_bytes_;
};

// "scheme://host[:port]" of a URL, or "null" when it has none.
std::string origin_of(const char* uri);

// Answers a scheme request from memory.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers, Bytes body);

}  // namespace bw::gtk
