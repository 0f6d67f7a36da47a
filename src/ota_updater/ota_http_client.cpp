#include "ota_updater/ota_http_client.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "facilities/http/reason_phrases.h"
#include "facilities/http/redirect_target.h"
#include "lib/curl_handles.h"
#include "lib/curl_header.h"
#include "lib/curl_io_thread.h"
#include "lib/network_call_bound.h"
#include "lib/tls_settings.h"
#include "ota_updater/ota_address.h"
#include "ota_updater/ota_proxy_choice.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {
namespace {

constexpr int max_redirects = 10;
constexpr long keep_alive_seconds = 15;
constexpr int keep_alive_probes = 3;

std::string status_failure(long status) {
    // The shared table follows the status registry, which leaves 418 unassigned; this text names it.
    const std::string_view reason = status == 418 ? "I'm a teapot" : http::reason_phrase(status);
    return texts::http_status_failed(status, reason.empty() ? texts::unknown_status_code : reason);
}

// What one request brought back. The transfer stops at the end of a final head whose status is
// outside 200 to 299, so that neither a redirect's nor a failure's body is read.
struct Exchange {
    CURL* handle = nullptr;
    std::string body;
    // Takes the body instead of `body`, when set; its failure ends the transfer.
    OtaBodySink sink;
    std::optional<Error> sink_failure;
    // The connection stands and the request is about to go out.
    bool connected = false;
    bool head_accepted = false;
    bool stopped_at_head = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line != "\r\n" && line != "\n") return size * count;
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    // An informational head is followed by the real one.
    if (status >= 100 && status < 200) return size * count;
    if (status >= 200 && status < 300) {
        exchange.head_accepted = true;
        return size * count;
    }
    exchange.stopped_at_head = true;
    return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (!exchange.sink) {
        exchange.body.append(data, size * count);
        return size * count;
    }
    if (auto taken = exchange.sink(std::string_view(data, size * count)); !taken) {
        exchange.sink_failure = std::move(taken).error();
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

int note_connected(void* user, char*, char*, int, int) {
    static_cast<Exchange*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

int set_keep_alive_probes(void*, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &keep_alive_probes, sizeof keep_alive_probes);
    }
    return CURL_SOCKOPT_OK;
}

// The settings every request of the client shares. Unset on purpose: a total time-out, cookies, a
// User-Agent and Accept-Encoding; libcurl's own "Accept: */*" stays.
void configure_client(CURL* handle, Exchange& exchange, const OtaHttpWaits& waits) {
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, keep_alive_seconds);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, keep_alive_seconds);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, set_keep_alive_probes);
    // Left to itself libcurl waits 300 s to connect, and the system gives up on an address that
    // never answers only after about two minutes.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(waits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, note_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &exchange);
    // A server that took the request and then sends nothing gives the call back after a while.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(waits.stall.count()));
    // Every GET shares the I/O thread's multi handle, but no connection or name look-up with
    // another: each opens its own connections, which close when its requests end.
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // Redirects are followed here, one request at a time, to count them and to judge each target.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // The address is already in its normal form; libcurl must send its path as it stands.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    // The proxy is chosen per request below; libcurl must not read the environment on its own.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    apply_tls_settings(handle, TrustStore::builtin_roots);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
}

struct Request {
    Address address;
    std::optional<Credentials> credentials;
    std::optional<std::string> referer;
};

// The next request after `current` redirected to `next`: the address's own credentials, else
// those of the request while host and port stay; a Referer unless https gives way to http.
Request redirected(const Request& current, Address next) {
    Request request;
    const bool same_origin = next.host == current.address.host && next.port == current.address.port;
    request.credentials = next.credentials ? next.credentials : same_origin ? current.credentials : std::nullopt;
    if (!(current.address.scheme == "https" && next.scheme == "http")) {
        request.referer = current.address.wire;
    }
    request.address = std::move(next);
    return request;
}

// One GET from its first request to the final response, with the client made for it alone.
class OtaGet {
public:
    OtaGet(Address first, const ipc::Caller& caller, NetworkCallCount::Place place, OtaBodySink sink,
           OtaHttpDone done, OtaHttpWaits waits)
        : webview_(caller.webview_label),
          document_(caller.document),
          place_(std::move(place)),
          requested_(first.url),
          proxies_(read_proxy_choice(process_environment())),
          request_{first, first.credentials, std::nullopt},
          done_(std::move(done)),
          waits_(waits) {
        exchange_.handle = handle_.get();
        exchange_.sink = std::move(sink);
        if (handle_) configure_client(handle_.get(), exchange_, waits_);
    }

    CURL* handle() const { return handle_.get(); }
    const std::string& requested() const { return requested_; }
    const std::string& webview() const { return webview_; }
    std::uint64_t document() const { return document_; }

    // Readies the handle for the current request; it is then added to the multi handle.
    void prepare_request() {
        CURL* handle = handle_.get();
        curl_easy_setopt(handle, CURLOPT_URL, request_.address.wire.c_str());
        const auto proxy = proxy_for(proxies_, request_.address.scheme, request_.address.host);
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
        // Through an http proxy libcurl would rebuild the address itself and drop an empty query.
        const bool absolute_form = proxy && request_.address.scheme == "http";
        curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, absolute_form ? request_.address.wire.c_str() : nullptr);
        const auto& credentials = request_.credentials;
        curl_easy_setopt(handle, CURLOPT_USERNAME, credentials ? credentials->user.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_PASSWORD, credentials ? credentials->password.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_REFERER, request_.referer ? request_.referer->c_str() : nullptr);
        exchange_.body.clear();
        exchange_.connected = false;
        exchange_.head_accepted = false;
        exchange_.stopped_at_head = false;
    }

    // The current request ended with `code`: nullopt when a redirect is to be followed (the next
    // request is then current), else the outcome of the whole GET.
    std::optional<Result<OtaHttpBody>> request_ended(CURLcode code) {
        CURL* handle = handle_.get();
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (exchange_.stopped_at_head) {
            const auto location = http::is_redirect_status(status) ? first_header(handle, "Location") : std::nullopt;
            const auto target = location ? redirect_target(*location, request_.address.url) : std::nullopt;
            if (!target) return fail(status_failure(status));
            if (++redirects_ > max_redirects) {
                return fail(texts::for_url(texts::following_redirect_error, request_.address.url));
            }
            auto next = parse_address(*target);
            if (!next) return std::move(next).error();
            request_ = redirected(request_, std::move(next).value());
            return std::nullopt;
        }
        if (exchange_.sink_failure) return std::move(*exchange_.sink_failure);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            const std::string waited =
                exchange_.connected ? texts::stalled(waits_.stall) : texts::not_connected(waits_.connect);
            return fail(texts::for_url(waited, requested_));
        }
        if (code != CURLE_OK) {
            if (exchange_.head_accepted) return fail(std::string(texts::decoding_body_error));
            return fail(texts::for_url(texts::sending_request_error, requested_));
        }
        return OtaHttpBody{first_header(handle, "Content-Type"), std::move(exchange_.body)};
    }

    void finish(Result<OtaHttpBody> outcome) { done_(std::move(outcome)); }

private:
    std::string webview_;
    std::uint64_t document_;
    NetworkCallCount::Place place_;
    CurlEasyHandle handle_{curl_easy_init()};
    Exchange exchange_;
    std::string requested_;
    ProxyChoice proxies_;
    Request request_;
    int redirects_ = 0;
    OtaHttpDone done_;
    OtaHttpWaits waits_;
};

// The OTA client's I/O thread and the GETs waiting on it.
class OtaHttpEngine {
public:
    std::optional<NetworkCallCount::Place> take_place(std::size_t bound) { return waiting_.take(bound); }

    void start(std::shared_ptr<OtaGet> get) {
        const bool posted = io_.post([this, get](CURLM* multi) {
            if (page_replaced(get->webview(), get->document())) {
                return get->finish(fail(std::string(texts::page_replaced)));
            }
            send(multi, get);
        });
        if (!posted) get->finish(fail(texts::for_url(texts::sending_request_error, get->requested())));
    }

    void release_page(std::string webview, std::uint64_t document) {
        // A page load alone does not start the thread: with no GET yet, only later ones need this.
        io_.post_lazily([this, webview = std::move(webview), document](CURLM* multi) {
            current_documents_.insert_or_assign(webview, document);
            std::vector<std::shared_ptr<OtaGet>> gone;
            std::erase_if(in_flight_, [&](const auto& entry) {
                if (!page_replaced(entry.second->webview(), entry.second->document())) return false;
                gone.push_back(entry.second);
                return true;
            });
            for (const auto& get : gone) {
                curl_multi_remove_handle(multi, get->handle());
                get->finish(fail(std::string(texts::page_replaced)));
            }
        });
    }

private:
    // On the I/O thread.
    bool page_replaced(const std::string& webview, std::uint64_t document) const {
        const auto current = current_documents_.find(webview);
        return current != current_documents_.end() && document < current->second;
    }

    // On the I/O thread.
    void send(CURLM* multi, const std::shared_ptr<OtaGet>& get) {
        get->prepare_request();
        if (curl_multi_add_handle(multi, get->handle()) != CURLM_OK) {
            return get->finish(fail(texts::for_url(texts::sending_request_error, get->requested())));
        }
        in_flight_.emplace(get->handle(), get);
    }

    // On the I/O thread.
    void request_ended(CURLM* multi, CURL* easy, CURLcode code) {
        const auto found = in_flight_.find(easy);
        if (found == in_flight_.end()) return;
        const std::shared_ptr<OtaGet> get = std::move(found->second);
        in_flight_.erase(found);
        curl_multi_remove_handle(multi, easy);
        if (auto outcome = get->request_ended(code)) return get->finish(std::move(*outcome));
        send(multi, get);
    }

    NetworkCallCount waiting_;
    // The I/O thread's own.
    std::map<CURL*, std::shared_ptr<OtaGet>> in_flight_;
    std::map<std::string, std::uint64_t, std::less<>> current_documents_;
    CurlIoThread io_{{[this](CURLM* multi, CURL* easy, CURLcode code) { request_ended(multi, easy, code); }, {}}};
};

OtaHttpEngine& engine() {
    // Never destroyed: GETs may still wait on it when the process exits.
    static OtaHttpEngine* const instance = new OtaHttpEngine;
    return *instance;
}

}  // namespace

void ota_http_get(std::string_view url, const ipc::Caller& caller, OtaHttpDone done) {
    ota_http_get(url, caller, nullptr, std::move(done));
}

void ota_http_get(std::string_view url, const ipc::Caller& caller, OtaBodySink sink, OtaHttpDone done,
                  OtaHttpWaits waits) {
    auto first = parse_address(url);
    if (!first) return done(std::move(first).error());
    const std::size_t bound = network_call_bound();
    auto place = engine().take_place(bound);
    if (!place) return done(fail(too_many_network_calls_text(bound)));
    install_tls_settings();
    auto get = std::make_shared<OtaGet>(std::move(first).value(), caller, std::move(*place), std::move(sink),
                                        std::move(done), waits);
    if (get->handle() == nullptr) return get->finish(fail(std::string(texts::builder_error)));
    engine().start(std::move(get));
}

void release_ota_page(std::string_view webview_label, std::uint64_t document) {
    engine().release_page(std::string(webview_label), document);
}

}  // namespace bw::ota_updater
