#include "ota_updater/ota_http_client.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <utility>

#include "facilities/http/reason_phrases.h"
#include "lib/tls_settings.h"
#include "ota_updater/ota_address.h"
#include "ota_updater/ota_proxy_choice.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {
namespace {

constexpr int max_redirects = 10;
constexpr long keep_alive_seconds = 15;
constexpr int keep_alive_probes = 3;

struct EasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCloser>;

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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
    static_cast<Exchange*>(user)->body.append(data, size * count);
    return size * count;
}

int set_keep_alive_probes(void*, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &keep_alive_probes, sizeof keep_alive_probes);
    }
    return CURL_SOCKOPT_OK;
}

// The settings every request of the client shares. Unset on purpose: a time-out, cookies,
// a User-Agent and Accept-Encoding; libcurl's own "Accept: */*" stays.
void configure_client(CURL* handle, Exchange& exchange) {
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, keep_alive_seconds);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, keep_alive_seconds);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, set_keep_alive_probes);
    // Redirects are followed here, one request at a time, to count them and to judge each target.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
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

void configure_request(CURL* handle, const Request& request, const ProxyChoice& proxies) {
    curl_easy_setopt(handle, CURLOPT_URL, request.address.url.c_str());
    const auto proxy = proxy_for(proxies, request.address.scheme, request.address.host);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.credentials ? request.credentials->user.c_str() : nullptr);
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.credentials ? request.credentials->password.c_str() : nullptr);
    curl_easy_setopt(handle, CURLOPT_REFERER, request.referer ? request.referer->c_str() : nullptr);
}

// The redirect target of the head just received, resolved against the address that answered;
// nullopt when it is a final response.
std::optional<std::string> redirect_target_of(CURL* handle, long status, const std::string& answered) {
    curl_header* location = nullptr;
    if (!is_redirect_status(status) ||
        curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) {
        return std::nullopt;
    }
    return redirect_target(location->value, answered);
}

// The next request after `current` redirected to `next`: the address's own credentials, else
// those of the request while host and port stay; a Referer unless https gives way to http.
Request redirected(const Request& current, Address next) {
    Request request;
    const bool same_origin = next.host == current.address.host && next.port == current.address.port;
    request.credentials = next.credentials ? next.credentials : same_origin ? current.credentials : std::nullopt;
    if (!(current.address.scheme == "https" && next.scheme == "http")) {
        request.referer = without_fragment(current.address.url);
    }
    request.address = std::move(next);
    return request;
}

std::optional<std::string> first_content_type(CURL* handle) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, "Content-Type", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return std::nullopt;
    return std::string(header->value);
}

}  // namespace

Result<OtaHttpBody> ota_http_get(std::string_view url) {
    auto first = parse_address(std::string(url));
    if (!first) return std::move(first).error();
    const std::string requested = first->url;

    const ProxyChoice proxies = read_proxy_choice(process_environment());
    const EasyHandle handle(curl_easy_init());
    if (!handle) return fail(std::string(texts::builder_error));
    Exchange exchange;
    exchange.handle = handle.get();
    configure_client(handle.get(), exchange);

    Request request{*first, first->credentials, std::nullopt};
    for (int redirects = 0;;) {
        configure_request(handle.get(), request, proxies);
        exchange.body.clear();
        exchange.head_accepted = false;
        exchange.stopped_at_head = false;
        const CURLcode code = curl_easy_perform(handle.get());
        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);

        if (exchange.stopped_at_head) {
            const auto target = redirect_target_of(handle.get(), status, request.address.url);
            if (!target) return fail(status_failure(status));
            if (++redirects > max_redirects) {
                return fail(texts::for_url(texts::following_redirect_error, request.address.url));
            }
            auto next = parse_address(*target);
            if (!next) return std::move(next).error();
            request = redirected(request, std::move(next).value());
            continue;
        }
        if (code != CURLE_OK) {
            if (exchange.head_accepted) return fail(std::string(texts::decoding_body_error));
            return fail(texts::for_url(texts::sending_request_error, requested));
        }
        return OtaHttpBody{first_content_type(handle.get()), std::move(exchange.body)};
    }
}

}  // namespace bw::ota_updater
