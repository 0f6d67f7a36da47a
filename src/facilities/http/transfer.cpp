#include "facilities/http/transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <utility>

#include "core/ascii.h"
#include "core/redact_credentials.h"
#include "facilities/http/redirect_target.h"
#include "facilities/http/request_checks.h"
#include "lib/environment_proxy.h"
#include "lib/tls_settings.h"

namespace bw::http {
namespace {

constexpr long default_redirect_limit = 10;
// A body holding more unread bytes than this stops the transfer until the page reads.
constexpr std::size_t body_buffer_limit = 4 * 1024 * 1024;
constexpr long receive_buffer_size = 256 * 1024;
// The longest a connection may have been idle to carry a request again, libcurl's default.
constexpr long libcurl_max_idle_seconds = 118;
// The same for a request that must reach the server at most once: 0 admits a connection idle for
// less than a second (libcurl counts whole seconds), under the shortest keep-alive limits servers
// commonly set, 2 s, and far under the usual 5 s and more. An older connection is closed, and
// the request takes a new one.
constexpr long at_most_once_max_idle_seconds = 0;

// Caller-given counts beyond what libcurl can hold mean "as many as you like".
long to_long(std::uint64_t value) {
    return static_cast<long>(std::min<std::uint64_t>(value, std::numeric_limits<long>::max()));
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& header) { return equal_ignoring_ascii_case(header.first, name); });
}

// libcurl's own header syntax: "Name;" sends an empty value, "Name:" drops a header it would add.
std::string curl_header_line(const Header& header) {
    const std::string_view value = trim(header.second);
    if (value.empty()) return fmt::format("{};", header.first);
    return fmt::format("{}: {}", header.first, value);
}

const ProxyServer* proxy_for(const ProxySettings& proxy, std::string_view scheme) {
    const auto& own = scheme == "https" ? proxy.https : proxy.http;
    if (own) return &*own;
    return proxy.all ? &*proxy.all : nullptr;
}

// Methods whose repetition the server takes as one request (RFC 9110, 9.2.2).
bool is_idempotent(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE" || method == "PUT" ||
           method == "DELETE";
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port_or_default() == b.port_or_default();
}

void remove_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const Header& header) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view name) { return equal_ignoring_ascii_case(header.first, name); });
    });
}

}  // namespace

Result<std::unique_ptr<Transfer>> Transfer::create(RequestConfig config, Url url, UrlScope scope) {
    install_tls_settings();
    std::unique_ptr<Transfer> transfer(new Transfer(std::move(config), std::move(url), std::move(scope)));
    if (transfer->handle_ == nullptr) return fail("could not create an HTTP transfer");
    if (auto configured = transfer->configure(); !configured) return std::move(configured).error();
    return transfer;
}

Transfer& Transfer::of(CURL* handle) {
    void* self = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &self);
    return *static_cast<Transfer*>(self);
}

Transfer::Transfer(RequestConfig config, Url url, UrlScope scope)
    : config_(std::move(config)),
      shown_url_(url.serialize(Url::Credentials::Exclude, Url::Fragment::Exclude)),
      scope_(std::move(scope)),
      handle_(curl_easy_init()),
      current_(std::move(url)),
      method_(config_.method),
      sends_body_(config_.data.has_value()),
      headers_(config_.headers) {}

Transfer::~Transfer() {
    detach_from_multi();
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    curl_slist_free_all(request_headers_);
}

// The settings every hop shares.
Result<void> Transfer::configure() {
    // The first refusal wins; the options after it are skipped.
    CURLcode status = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (status == CURLE_OK) status = curl_easy_setopt(handle_, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // Cancelling must not wait for a name look-up still running.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_ERRORBUFFER, error_text_.data());
    set(CURLOPT_BUFFERSIZE, receive_buffer_size);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Redirects are followed here, so that the scope judges the very address each hop goes to.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // The address is serialised already; its path goes out as it stands.
    set(CURLOPT_PATH_AS_IS, 1L);
    apply_tls_settings(handle_, TrustStore::builtin_roots);
    redirect_limit_ = config_.max_redirections ? to_long(*config_.max_redirections) : default_redirect_limit;
    // Without a connect time-out of the caller's, the system's own limit for a connection applies.
    if (config_.connect_timeout_ms) set(CURLOPT_CONNECTTIMEOUT_MS, to_long(*config_.connect_timeout_ms));
    set(CURLOPT_PREREQFUNCTION, &Transfer::on_request_ready);
    set(CURLOPT_PREREQDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));
    return configure_request();
}

Result<void> Transfer::configure_request() {
    CURLcode status = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (status == CURLE_OK) status = curl_easy_setopt(handle_, option, value);
    };
    wire_url_ = current_.serialize(Url::Credentials::Include, Url::Fragment::Exclude);
    set(CURLOPT_URL, wire_url_.c_str());
    set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    set(CURLOPT_NOBODY, 0L);
    set(CURLOPT_HTTPGET, 1L);
    if (sends_body_) {
        set(CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(config_.data->data()));
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(config_.data->size()));
        if (method_ != "POST") set(CURLOPT_CUSTOMREQUEST, method_.c_str());
    } else if (method_ == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method_ == "POST") {
        set(CURLOPT_POSTFIELDS, "");
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    } else if (method_ != "GET") {
        set(CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    // libcurl sends an idempotent request once more by itself when a reused connection dies before
    // any answer (on_request_ready allows that once). Any other request must reach the server at
    // most once, so on_request_ready never lets it out twice, and it goes out only on a connection
    // that has not idled anywhere near a server's keep-alive limit, so that such a limit never
    // closes the connection under it.
    set(CURLOPT_MAXAGE_CONN, is_idempotent(method_) ? libcurl_max_idle_seconds : at_most_once_max_idle_seconds);

    std::vector<std::string> lines;
    for (const Header& header : headers_) lines.push_back(curl_header_line(header));
    // libcurl would otherwise label every body as a form and hold large ones for a 100-continue.
    if (!has_header(headers_, "Content-Type")) lines.emplace_back("Content-Type:");
    if (!has_header(headers_, "Expect")) lines.emplace_back("Expect:");
    curl_slist_free_all(std::exchange(request_headers_, nullptr));
    for (const std::string& line : lines) {
        curl_slist* appended = curl_slist_append(request_headers_, line.c_str());
        if (appended == nullptr) return fail("could not prepare the request: out of memory");
        request_headers_ = appended;
    }
    set(CURLOPT_HTTPHEADER, request_headers_);
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));
    return success();
}

// The proxy of a request is chosen here rather than by libcurl, so that the request line can be
// fitted to it: a proxy the config names for the scheme (read by the address parser like any
// address, judged by the scope, and handed to libcurl in that reading with its port spelt out, as
// libcurl's own default is 1080), else the one the environment names, unless the host is on the
// matching bypass list.
Result<void> Transfer::use_proxy() {
    const ProxyServer* named = config_.proxy ? proxy_for(*config_.proxy, current_.scheme()) : nullptr;
    const std::string host = current_.host().value_or("");
    std::string address;
    std::string username;
    std::string password;
    if (named != nullptr) {
        const auto url = Url::parse(named->url);
        if (!url || !scope_.admits(*url)) return fail(outside_scope_text(named->url));
        if (!named->no_proxy || !bypasses_proxy(*named->no_proxy, host)) {
            address = fmt::format("{}://{}:{}", url->scheme(), url->host().value_or(""), url->port_or_default().value_or(0));
            username = named->username.value_or(url->decoded_username());
            password = named->password.value_or(url->decoded_password());
        }
    } else if (auto from_environment = environment_proxy(current_.scheme(), host)) {
        address = std::move(*from_environment);
    }
    // Through an http proxy libcurl rebuilds the absolute address itself and drops an empty query;
    // it goes out as serialised instead. A tunnel (https, or a SOCKS proxy) carries the path alone.
    std::string absolute_target;
    if (!address.empty() && goes_in_absolute_form(address, current_.scheme())) {
        absolute_target = current_.serialize(Url::Credentials::Exclude, Url::Fragment::Exclude);
    }
    CURLcode status = CURLE_OK;
    const auto set = [&](CURLoption option, const std::string& value) {
        if (status == CURLE_OK) status = curl_easy_setopt(handle_, option, value.empty() ? nullptr : value.c_str());
    };
    // Empty texts: connect directly, and bypass nothing more; libcurl must not read the environment
    // on its own.
    if (status == CURLE_OK) status = curl_easy_setopt(handle_, CURLOPT_PROXY, address.c_str());
    if (status == CURLE_OK) status = curl_easy_setopt(handle_, CURLOPT_NOPROXY, "");
    set(CURLOPT_PROXYUSERNAME, username);
    set(CURLOPT_PROXYPASSWORD, password);
    set(CURLOPT_REQUEST_TARGET, absolute_target);
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));
    return success();
}

Result<void> Transfer::start(CURLM* multi, Events& events) {
    events_ = &events;
    home_ = multi;
    if (auto proxy = use_proxy(); !proxy) return proxy;
    if (const CURLMcode code = curl_multi_add_handle(multi, handle_); code != CURLM_OK) {
        return fail(fmt::format("could not start the request: {}", curl_multi_strerror(code)));
    }
    multi_ = multi;
    return success();
}

bool Transfer::finish(CURLcode outcome) {
    detach_from_multi();
    if (outcome == CURLE_OK && next_hop_) {
        if (follow_redirect()) return true;
        ended_ = true;
        return false;
    }
    ended_ = true;
    if (outcome == CURLE_OK) {
        if (!head_complete_) complete_head();
        return false;
    }
    if (failure_) return false;  // stopped by a check of ours, which said why
    const std::string reason =
        redact_credentials(error_text_[0] != '\0' ? std::string_view(error_text_.data()) : curl_easy_strerror(outcome));
    failure_ = head_complete_ ? fmt::format("error reading the response body: {}", reason) : sending_failure(reason);
    return false;
}

std::string Transfer::sending_failure(std::string_view reason) const {
    return fmt::format("error sending request for url ({}): {}", shown_url_, reason);
}

// The next request after a redirect, by the rules browsers keep: 301 and 302 turn a POST, 303
// anything but GET and HEAD, into a GET without body; credentials the page set go no further than
// the origin they were set for.
bool Transfer::follow_redirect() {
    Url next = *std::exchange(next_hop_, std::nullopt);
    ++redirects_followed_;
    const bool to_get = ((current_status_ == 301 || current_status_ == 302) && method_ == "POST") ||
                        (current_status_ == 303 && method_ != "GET" && method_ != "HEAD");
    if (to_get) {
        method_ = "GET";
        sends_body_ = false;
        remove_headers(headers_, {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language",
                                  "Content-Location"});
    }
    if (!same_origin(current_, next)) remove_headers(headers_, {"Authorization", "Proxy-Authorization", "Cookie"});
    current_ = std::move(next);
    sends_ = 0;
    location_.reset();
    if (auto configured = configure_request(); !configured) {
        failure_ = sending_failure(configured.error().message);
        return false;
    }
    // A proxy the scope refuses fails the send with the scope's own text.
    if (auto proxy = use_proxy(); !proxy) {
        failure_ = proxy.error().message;
        return false;
    }
    if (const CURLMcode code = curl_multi_add_handle(home_, handle_); code != CURLM_OK) {
        failure_ = sending_failure(curl_multi_strerror(code));
        return false;
    }
    multi_ = home_;
    return true;
}

Bytes Transfer::take_body_bytes() {
    Bytes bytes = std::exchange(body_, Bytes{});
    if (paused_) {
        paused_ = false;
        // May hand over the held bytes at once, through on_body.
        curl_easy_pause(handle_, CURLPAUSE_CONT);
    }
    return bytes;
}

void Transfer::detach_from_multi() {
    if (multi_ == nullptr) return;
    curl_multi_remove_handle(multi_, handle_);
    multi_ = nullptr;
}

// libcurl sends a request again by itself when a reused connection dies before any answer. An
// idempotent request may go out twice; any other gets no second try: the server may have acted on
// it (an upload becoming two batches), so it fails as no answer.
int Transfer::on_request_ready(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(self);
    const int allowed = is_idempotent(transfer.method_) ? 2 : 1;
    if (++transfer.sends_ > allowed) {
        transfer.failure_ = transfer.sending_failure("the connection closed before an answer arrived");
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return static_cast<Transfer*>(self)->header_line(line) ? length : 0;
}

bool Transfer::header_line(std::string_view line) {
    if (head_complete_) return true;  // trailers
    if (line.starts_with("HTTP/")) {
        // A new response: an interim one came before it.
        head_.headers.clear();
        location_.reset();
        current_status_ = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const std::string_view code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), current_status_);
        }
        return true;
    }
    if (line.empty()) return headers_ended();
    if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
        head_.headers.back().second += fmt::format(" {}", trim(line));  // folded continuation
        return true;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = line.substr(0, colon);
    head_.headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
    if (!location_ && equal_ignoring_ascii_case(name, "location")) location_ = head_.headers.back().second;
    return true;
}

bool Transfer::headers_ended() {
    if (current_status_ < 200) return true;  // 100 Continue, 103 Early Hints: the real answer follows
    const bool redirect = is_redirect_status(current_status_) && location_ && names_a_target(*location_);
    if (redirect_limit_ > 0 && redirect) return plan_redirect(*location_);
    complete_head();
    return true;
}

// Judged here, before anything is looked up or connected to; the hop is taken once the redirect's
// own body has gone by, so that its connection can carry the next request.
bool Transfer::plan_redirect(std::string_view location) {
    if (redirects_followed_ == redirect_limit_) {
        failure_ = sending_failure(fmt::format("Maximum ({}) redirects followed", redirect_limit_));
        return false;
    }
    auto target = redirect_target(current_, location);
    if (!target || !scope_.admits(*target)) {
        failure_ = outside_scope_text(target ? target->serialize(Url::Credentials::Exclude, Url::Fragment::Exclude)
                                             : std::string(location));
        return false;
    }
    next_hop_ = std::move(target);
    return true;
}

void Transfer::complete_head() {
    head_.status = current_status_;
    if (head_.status == 0) curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &head_.status);
    head_.url = wire_url_;
    head_complete_ = true;
    events_->head_arrived(*this);
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (transfer.next_hop_) return size * count;  // a redirect's own body
    if (transfer.body_.size() >= body_buffer_limit) {
        transfer.paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!transfer.head_complete_) transfer.complete_head();
    const std::size_t length = size * count;
    transfer.body_.insert(transfer.body_.end(), data, data + length);
    transfer.events_->body_arrived(transfer);
    return length;
}

}  // namespace bw::http
