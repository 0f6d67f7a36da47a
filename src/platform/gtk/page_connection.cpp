#include "platform/gtk/page_connection.h"

#include <libsoup/soup.h>

#include <charconv>
#include <cstring>

#include "platform/gtk/bridge_script.h"
#include "platform/gtk/main_thread.h"

namespace bw::gtk {
namespace {

constexpr std::string_view invalid_call_text = "the call was refused: malformed call";

std::string dump(const Json& value) {
    // Texts from the file system need not be valid UTF-8; they must not stop the answer.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CallKey parse_key(const Json& head) {
    CallKey key{};
    const auto it = head.find("key");
    if (it == head.end() || !it->is_string()) return key;
    const std::string& hex = it->get_ref<const std::string&>();
    if (hex.size() != key.size() * 2) return key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, key[i], 16);
    }
    return key;
}

// Puts the bytes sent beside the JSON back where the bridge took them out.
void restore_byte_members(Json& value, std::vector<Bytes>& blobs) {
    if (value.is_object()) {
        if (value.size() == 1 && value.contains("__bwBytes") && value["__bwBytes"].is_number_unsigned()) {
            const auto index = value["__bwBytes"].get<std::size_t>();
            if (index < blobs.size()) value = Json::binary(std::move(blobs[index]));
            return;
        }
        for (auto& [key, member] : value.items()) restore_byte_members(member, blobs);
    } else if (value.is_array()) {
        for (auto& element : value) restore_byte_members(element, blobs);
    }
}

Bytes read_all(GInputStream* stream) {
    Bytes bytes;
    if (stream == nullptr) return bytes;
    constexpr std::size_t chunk = 1 << 20;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + chunk);
        gsize read = 0;
        if (!g_input_stream_read_all(stream, bytes.data() + used, chunk, &read, nullptr, nullptr)) read = 0;
        bytes.resize(used + read);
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
    for (const auto& [name, value] : headers) soup_message_headers_append(header_set, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, header_set);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

PageConnection::PageConnection(const CommandRouter& router, std::string window_label, std::string page_origin)
    : router_(router), window_label_(std::move(window_label)), page_origin_(std::move(page_origin)) {}

void PageConnection::attach(WebKitWebView* view, WebKitUserContentManager* content_manager) {
    view_ = view;
    const std::string handler(ipc_handler_name);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, handler.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(content_manager, signal.c_str(), G_CALLBACK(on_script_message), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageConnection::detach() {
    view_ = nullptr;
    ++generation_;
    pending_bytes_.clear();
}

void PageConnection::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& connection = *static_cast<PageConnection*>(self);
    ++connection.generation_;
    connection.pending_bytes_.clear();
    connection.router_.page_replaced(connection.window_label_);
}

ipc::Caller PageConnection::caller() const {
    ipc::Caller caller;
    caller.window_label = window_label_;
    caller.webview_label = window_label_;
    // The key lives only in the top frame, so a keyed call comes from the document the view shows.
    caller.origin = origin_of(webkit_web_view_get_uri(view_));
    caller.from_page_origin = caller.origin == page_origin_;
    return caller;
}

std::string PageConnection::answer_envelope(ipc::Answer answer) {
    if (auto* error = std::get_if<ipc::ErrorText>(&answer)) return dump(Json{{"err", error->text}});
    if (auto* bytes = std::get_if<Bytes>(&answer)) {
        const std::uint64_t id = next_bytes_id_++;
        pending_bytes_.emplace(id, std::move(*bytes));
        return dump(Json{{"bytes", id}});
    }
    return dump(Json{{"ok", std::move(std::get<Json>(answer))}});
}

void PageConnection::take_call(const std::string& head_text, std::vector<Bytes> blobs,
                               std::function<void(ipc::Answer, PageConnection&)> answer_sink) {
    Json head = Json::parse(head_text, nullptr, false);
    if (!head.is_object() || !head.contains("cmd") || !head["cmd"].is_string()) {
        answer_sink(ipc::ErrorText{std::string(invalid_call_text)}, *this);
        return;
    }
    ipc::CommandCall call;
    call.name = head["cmd"].get<std::string>();
    if (head.value("raw", false)) {
        call.payload = blobs.empty() ? Bytes{} : std::move(blobs.front());
    } else {
        Json args = head.contains("args") ? std::move(head["args"]) : Json::object();
        if (!blobs.empty()) restore_byte_members(args, blobs);
        call.payload = std::move(args);
    }
    call.caller = caller();
    call.post_to_page = [this, generation = generation_](std::uint32_t callback, Json payload) {
        run_on_main([this, generation, callback, payload = std::move(payload)] {
            if (generation != generation_ || view_ == nullptr) return;
            const std::string script =
                "window.__BRINDLEWHARF_BRIDGE__.__deliver(" + std::to_string(callback) + ", " + dump(payload) + ");";
            webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    };
    call.reply = ipc::Reply([this, answer_sink](ipc::Answer answer) {
        run_on_main([this, answer_sink, answer = std::move(answer)]() mutable { answer_sink(std::move(answer), *this); });
    });
    const CallKey key = parse_key(head);
    router_.route(std::move(call), key);
}

gboolean PageConnection::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                           WebKitScriptMessageReply* reply, gpointer self) {
    auto& connection = *static_cast<PageConnection*>(self);
    JSCContext* script_context = jsc_value_get_context(value);
    g_object_ref(script_context);
    webkit_script_message_reply_ref(reply);
    const std::uint64_t generation = connection.generation_;
    auto answer_sink = [script_context, reply, generation](ipc::Answer answer, PageConnection& owner) {
        // An answer for a page that has since reloaded finds no receiver.
        if (generation == owner.generation_) {
            const std::string text = owner.answer_envelope(std::move(answer));
            JSCValue* result = jsc_value_new_string(script_context, text.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(script_context);
    };
    if (!jsc_value_is_string(value)) {
        answer_sink(ipc::ErrorText{std::string(invalid_call_text)}, connection);
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    const std::string head(text);
    g_free(text);
    connection.take_call(head, {}, std::move(answer_sink));
    return TRUE;
}

void PageConnection::handle_scheme_request(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* key_text = headers != nullptr ? soup_message_headers_get_one(headers, "X-Bw-Key") : nullptr;
    Json key_holder = {{"key", key_text != nullptr ? key_text : ""}};
    if (!router_.accepts_key(parse_key(key_holder))) {
        finish_scheme_request(request, 403, "text/plain", {}, {});
        return;
    }
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    constexpr std::string_view bytes_prefix = "/__bw/bytes/";
    if (path.starts_with(bytes_prefix)) {
        serve_bytes(request, path.substr(bytes_prefix.size()));
    } else if (path == "/__bw/ipc" && std::strcmp(webkit_uri_scheme_request_get_http_method(request), "POST") == 0) {
        serve_post(request);
    } else {
        finish_scheme_request(request, 404, "text/plain", {}, {});
    }
}

void PageConnection::serve_bytes(WebKitURISchemeRequest* request, std::string_view id_text) {
    std::uint64_t id = 0;
    std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    auto it = pending_bytes_.find(id);
    if (it == pending_bytes_.end()) {
        finish_scheme_request(request, 404, "text/plain", {}, {});
        return;
    }
    Bytes bytes = std::move(it->second);
    pending_bytes_.erase(it);
    finish_scheme_request(request, 200, "application/octet-stream", {}, std::move(bytes));
}

void PageConnection::serve_post(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    Bytes body = read_all(stream);
    if (stream != nullptr) g_object_unref(stream);

    g_object_ref(request);
    const std::uint64_t generation = generation_;
    auto answer_sink = [request, generation](ipc::Answer answer, PageConnection& owner) {
        if (generation != owner.generation_) {
            finish_scheme_request(request, 410, "text/plain", {}, {});
        } else if (auto* bytes = std::get_if<Bytes>(&answer)) {
            finish_scheme_request(request, 200, "application/octet-stream", {}, std::move(*bytes));
        } else {
            const std::string text = owner.answer_envelope(std::move(answer));
            finish_scheme_request(request, 200, "application/json", {}, Bytes(text.begin(), text.end()));
        }
        g_object_unref(request);
    };

    // [head length, 4 bytes little-endian][head JSON][blob 0][blob 1]…
    std::uint32_t head_length = 0;
    if (body.size() >= 4) {
        head_length = static_cast<std::uint32_t>(body[0] | body[1] << 8 | body[2] << 16 | body[3] << 24);
    }
    if (body.size() < 4 || body.size() - 4 < head_length) {
        answer_sink(ipc::ErrorText{std::string(invalid_call_text)}, *this);
        return;
    }
    const std::string head(reinterpret_cast<const char*>(body.data()) + 4, head_length);
    const Json lengths = Json::parse(head, nullptr, false).value("blobs", Json::array());
    std::vector<Bytes> blobs;
    std::size_t offset = 4 + head_length;
    for (const Json& length : lengths) {
        const std::size_t size = length.is_number_unsigned() ? length.get<std::size_t>() : 0;
        if (size > body.size() - offset) {
            answer_sink(ipc::ErrorText{std::string(invalid_call_text)}, *this);
            return;
        }
        blobs.emplace_back(body.begin() + static_cast<long>(offset), body.begin() + static_cast<long>(offset + size));
        offset += size;
    }
    take_call(head, std::move(blobs), std::move(answer_sink));
}

}  // namespace bw::gtk
