/*
 * Carries one web view's command calls to the router along two paths: script messages that expect
 * a reply, and POSTs to the page's scheme under "/__bw/". Each call is stamped with the current
 * generation, which a committed load or detach moves on. Answers are brought to the main thread
 * through run_on_main and dropped, or answered 410, when the generation no longer matches. Byte
 * answers to script messages wait in pending_bytes_ under a fresh id until the page fetches them
 * once with a POST to "/__bw/bytes"; a reload or detach discards them.
 */
#include "platform/gtk/page_connection.h"

#include <libsoup/soup.h>

#include <charconv>
#include <cstring>

#include "platform/gtk/bridge_script.h"
#include "platform/gtk/callback_guard.h"
#include "platform/gtk/main_thread.h"
#include "shell/call_message.h"

namespace bw::gtk {
namespace {

// Indent -1 gives one-line JSON, and ensure_ascii false leaves non-ASCII text as UTF-8 rather than
// escapes.
std::string dump(const Json& value) {
    // Texts from the file system need not be valid UTF-8; they must not stop the answer.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Grows the buffer 1 MiB at a time until a read comes back short. A 2.5 MiB body reads 1 MiB, 1
// MiB and then 0.5 MiB, and stops there. A null stream gives empty bytes.
Bytes read_all(GInputStream* stream) {
    Bytes bytes;
    if (stream == nullptr) return bytes;
    constexpr std::size_t chunk = 1 << 20;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + chunk);
        gsize read = 0;
        // A failed read counts as zero, so the loop ends keeping only the chunks read before it.
        if (!g_input_stream_read_all(stream, bytes.data() + used, chunk, &read, nullptr, nullptr)) read = 0;
        bytes.resize(used + read);
        // A read that exactly fills the chunk goes round once more; at the end of the stream that
        // round reads 0 and the buffer shrinks back.
        if (read < chunk) return bytes;
    }
}

}  // namespace

std::string origin_of(const char* uri) {
    if (uri == nullptr) return "null";
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return "null";
    std::string origin = "null";
    const char* host = g_uri_get_host(parsed);
    if (host != nullptr && *host != '\0') {
        origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
        if (const int port = g_uri_get_port(parsed); port != -1) origin += ":" + std::to_string(port);
    }
    g_uri_unref(parsed);
    return origin;
}

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers, Bytes body) {
    // The body moves to the heap, and the GBytes free function deletes it, so the memory lives as
    // long as the stream WebKit reads.
    auto* owned = new Bytes(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The header set replaces the content type set above, so it carries it too.
    SoupMessageHeaders* header_set = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(header_set, "Content-Type", type.c_str());
    // Extra headers are appended after Content-Type, in the order given.
    for (const auto& [name, value] : headers) soup_message_headers_append(header_set, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, header_set);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only this function's references; the finished response keeps what it still reads.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The router is held by reference, so it must outlive the connection.
PageConnection::PageConnection(const CommandRouter& router, std::string window_label, std::string page_origin)
    : router_(router), window_label_(std::move(window_label)), page_origin_(std::move(page_origin)) {}

// `this` is the user data of both signals, so the connection must stay at its address while they
// can fire. The nullptr world name registers the handler in the page's default script world.
void PageConnection::attach(WebKitWebView* view, WebKitUserContentManager* content_manager) {
    view_ = view;
    const std::string handler(ipc_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, handler.c_str(),
                                                                           nullptr);
    // The detailed signal name limits delivery to messages sent to this handler.
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(content_manager, signal.c_str(), G_CALLBACK(on_script_message), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageConnection::detach() {
    view_ = nullptr;
    // Bumping the generation makes every queued answer and post_to_page closure see a mismatch;
    // clearing frees byte answers that no page will fetch now.
    ++generation_;
    pending_bytes_.clear();
}

void PageConnection::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // Only a commit means a new document has replaced the old one; other load events leave the
    // generation alone.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& connection = *static_cast<PageConnection*>(self);
    ++connection.generation_;
    connection.pending_bytes_.clear();
    connection.router_.page_replaced(connection.window_label_, connection.generation_);
}

// Both labels come from the window label. The origin is read from the view's current URI and
// checked against the expected page origin, and the generation marks which document made the call.
ipc::Caller PageConnection::caller() const {
    ipc::Caller caller;
    caller.window_label = window_label_;
    caller.webview_label = window_label_;
    // The key lives only in the page's own top-level document, out of its scripts' reach, so a keyed
    // call comes from the document the view shows.
    caller.origin = origin_of(webkit_web_view_get_uri(view_));
    caller.from_page_origin = caller.origin == page_origin_;
    caller.document = generation_;
    return caller;
}

// Gives one of three shapes: {"err":text}, {"bytes":id} or {"ok":value}. Byte ids start at 1 and
// only count up for the connection's life, so an id is never reused. The first byte answer gives
// {"bytes":1}, and the page then POSTs "/__bw/bytes" with X-Bw-Answer: 1.
std::string PageConnection::answer_envelope(ipc::Answer answer) {
    if (auto* error = std::get_if<ipc::ErrorText>(&answer)) return dump(Json{{"err", error->text}});
    if (auto* bytes = std::get_if<Bytes>(&answer)) {
        const std::uint64_t id = next_bytes_id_++;
        pending_bytes_.emplace(id, std::move(*bytes));
        return dump(Json{{"bytes", id}});
    }
    return dump(Json{{"ok", std::move(std::get<Json>(answer))}});
}

ipc::Reply PageConnection::reply_on_main(AnswerSink sink) {
    // The reply may be called on any thread. Only the hop to the main thread happens here, and the
    // sink does all the answering there.
    return ipc::Reply([this, sink = std::move(sink)](ipc::Answer answer) {
        // mutable lets the captured answer be moved into the sink.
        run_on_main([this, sink, answer = std::move(answer)]() mutable { sink(std::move(answer), *this); });
    });
}

void PageConnection::take_call(std::string_view head, std::span<const std::uint8_t> byte_parts, ipc::Reply reply) {
    ipc::CommandCall call;
    call.caller = caller();
    // Captures the generation at call time, so a message posted after a reload or a detach is
    // dropped on the main thread.
    call.post_to_page = [this, generation = generation_](std::uint32_t callback, Json payload) {
        run_on_main([this, generation, callback, payload = std::move(payload)] {
            if (generation != generation_ || view_ == nullptr) return;
            // The payload goes into the script as JSON text, with the callback id as the first
            // argument.
            const std::string script =
                "window.__BRINDLEWHARF_BRIDGE__.__deliver(" + std::to_string(callback) + ", " + dump(payload) + ");";
            // No completion callback: the script's result and any error are ignored.
            webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    };
    call.reply = std::move(reply);
    route_call_message(router_, head, byte_parts, std::move(call));
}

gboolean PageConnection::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                           WebKitScriptMessageReply* message_reply, gpointer self) {
    auto& connection = *static_cast<PageConnection*>(self);
    JSCContext* script_context = jsc_value_get_context(value);
    // Both references keep the script context and reply alive until the sink runs on the main
    // thread; the sink drops them whether or not it delivers the answer.
    g_object_ref(script_context);
    webkit_script_message_reply_ref(message_reply);
    // Read at arrival; it is compared with the connection's generation when the answer comes back.
    const std::uint64_t generation = connection.generation_;
    const ipc::Reply reply = connection.reply_on_main([script_context, message_reply, generation](
                                                          ipc::Answer answer, PageConnection& owner) {
        // An answer for a page that has since reloaded finds no receiver.
        if (generation == owner.generation_) {
            const std::string text = owner.answer_envelope(std::move(answer));
            JSCValue* result = jsc_value_new_string(script_context, text.c_str());
            webkit_script_message_reply_return_value(message_reply, result);
            g_object_unref(result);
        }
        webkit_script_message_reply_unref(message_reply);
        g_object_unref(script_context);
    });
    // Any failure while reading or routing the message becomes a rejection with its text, so the
    // reply is still answered.
    guard_callback(
        [&] {
            // A non-string message is rejected at once; this path never carries byte parts.
            if (!jsc_value_is_string(value)) return reply.reject(std::string(malformed_call_text));
            char* text = jsc_value_to_string(value);
            const std::string head(text);
            g_free(text);
            connection.take_call(head, {}, reply);
        },
        [&](std::string text) { reply.reject(std::move(text)); });
    // TRUE tells WebKit the message was handled and its reply will be given through message_reply.
    return TRUE;
}

void PageConnection::handle_scheme_request(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* key_text = headers != nullptr ? soup_message_headers_get_one(headers, "X-Bw-Key") : nullptr;
    // A missing header is parsed as empty text.
    const std::optional<CallKey> key = parse_call_key(key_text != nullptr ? key_text : "");
    if (!key || !router_.accepts_key(*key)) {
        finish_scheme_request(request, 403, "text/plain", {}, {});
        return;
    }
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    // Any method other than POST falls through to 404.
    const bool posted = std::strcmp(webkit_uri_scheme_request_get_http_method(request), "POST") == 0;
    if (posted && path == "/__bw/bytes") {
        const char* id_text = soup_message_headers_get_one(headers, "X-Bw-Answer");
        serve_bytes(request, id_text != nullptr ? id_text : "");
    } else if (posted && path == "/__bw/ipc") {
        serve_post(request);
    } else {
        finish_scheme_request(request, 404, "text/plain", {}, {});
    }
}

void PageConnection::serve_bytes(WebKitURISchemeRequest* request, std::string_view id_text) {
    std::uint64_t id = 0;
    const char* end = id_text.data() + id_text.size();
    // The id must be the whole text in decimal. "12" is looked up, while "12x" or "" gets 404.
    const auto [parsed_to, error] = std::from_chars(id_text.data(), end, id);
    auto it = error == std::errc{} && parsed_to == end ? pending_bytes_.find(id) : pending_bytes_.end();
    if (it == pending_bytes_.end()) {
        finish_scheme_request(request, 404, "text/plain", {}, {});
        return;
    }
    Bytes bytes = std::move(it->second);
    // Erased once served, so a second fetch of the same id gets 404.
    pending_bytes_.erase(it);
    finish_scheme_request(request, 200, "application/octet-stream", {}, std::move(bytes));
}

// Reads the whole body before routing and holds a reference on the request until the sink finishes
// it.
void PageConnection::serve_post(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    const Bytes body = read_all(stream);
    if (stream != nullptr) g_object_unref(stream);

    g_object_ref(request);
    const std::uint64_t generation = generation_;
    const ipc::Reply reply = reply_on_main([request, generation](ipc::Answer answer, PageConnection& owner) {
        // The page has reloaded or been detached since the POST, so 410 goes back with an empty
        // body.
        if (generation != owner.generation_) {
            finish_scheme_request(request, 410, "text/plain", {}, {});
        } else if (auto* bytes = std::get_if<Bytes>(&answer)) {
            finish_scheme_request(request, 200, "application/octet-stream", {}, std::move(*bytes));
        } else {
            const std::string text = owner.answer_envelope(std::move(answer));
            finish_scheme_request(request, 200, "application/json", {}, Bytes(text.begin(), text.end()));
        }
        g_object_unref(request);
    });
    guard_callback(
        [&] {
            const auto posted = split_posted_call(body);
            // A malformed body is still answered, with an {"err":...} envelope and status 200.
            if (!posted) return reply.reject(posted.error().message);
            take_call(posted->head, posted->byte_parts, reply);
        },
        [&](std::string text) { reply.reject(std::move(text)); });
}

}  // namespace bw::gtk
