#include "facilities/http/transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "core/ascii.h"
#include "facilities/http/redirect_target.h"
#include "facilities/http/request_checks.h"
#include "lib/tls_settings.h"

namespace bw::http {
namespace {

constexpr long default_redirect_limit = 10;
// A body holding more unread bytes than this stops the transfer until the page reads.
constexpr std::size_t body_buffer_limit = 4 * 1024 * 1024;
constexpr long receive_buffer_size = 256 * 1024;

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

const ProxyServer* proxy_for(const ProxySettings& proxy, std::string_view url) {
    const bool https = equal_ignoring_ascii_case(url.substr(0, 6), "https:");
    const auto& own = https ? proxy.https : proxy.http;
    if (own) return &*own;
    return proxy.all ? &*proxy.all : nullptr;
}

}  // namespace

Result<std::unique_ptr<Transfer>> Transfer::create(RequestConfig config, UrlScope scope) {
    install_tls_settings();
    std::unique_ptr<Transfer> transfer(new Transfer(std::move(config), std::move(scope)));
    if (transfer->handle_ == nullptr) return fail("could not create an HTTP transfer");
    if (auto configured = transfer->configure(); !configured) return std::move(configured).error();
    return transfer;
}

Transfer& Transfer::of(CURL* handle) {
    void* self = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &self);
    return *static_cast<Transfer*>(self);
}

Transfer::Transfer(RequestConfig config, UrlScope scope)
    : config_(std::move(config)), scope_(std::move(scope)), handle_(curl_easy_init()) {}

Transfer::~Transfer() {
    detach_from_multi();
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
    curl_slist_free_all(request_headers_);
}

Result<void> Transfer::configure() {
    // The first refusal wins; the options after it are skipped.
    CURLcode status = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (status == CURLE_OK) status = curl_easy_setopt(handle_, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_URL, config_.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // Cancelling must not wait for a name look-up still running.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_ERRORBUFFER, error_text_.data());
    set(CURLOPT_BUFFERSIZE, receive_buffer_size);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    apply_tls_settings(handle_, TrustStore::builtin_roots);

    redirect_limit_ = config_.max_redirections ? to_long(*config_.max_redirections) : default_redirect_limit;
    set(CURLOPT_FOLLOWLOCATION, redirect_limit_ > 0 ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, redirect_limit_);
    // Without a connect time-out of the caller's, the system's own limit for a connection applies.
    if (config_.connect_timeout_ms) set(CURLOPT_CONNECTTIMEOUT_MS, to_long(*config_.connect_timeout_ms));

    if (config_.proxy) {
        if (const ProxyServer* proxy = proxy_for(*config_.proxy, config_.url)) {
            set(CURLOPT_PROXY, proxy->url.c_str());
            if (proxy->username) set(CURLOPT_PROXYUSERNAME, proxy->username->c_str());
            if (proxy->password) set(CURLOPT_PROXYPASSWORD, proxy->password->c_str());
            if (proxy->no_proxy) set(CURLOPT_NOPROXY, proxy->no_proxy->c_str());
        }
    }

    const std::string& method = config_.method;
    if (config_.data) {
        set(CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(config_.data->data()));
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(config_.data->size()));
        if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        set(CURLOPT_POSTFIELDS, "");
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    } else {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    std::vector<std::string> lines;
    for (const Header& header : config_.headers) lines.push_back(curl_header_line(header));
    // libcurl would otherwise label every body as a form and hold large ones for a 100-continue.
    if (!has_header(config_.headers, "Content-Type")) lines.emplace_back("Content-Type:");
    if (!has_header(config_.headers, "Expect")) lines.emplace_back("Expect:");
    for (const std::string& line : lines) {
        curl_slist* appended = curl_slist_append(request_headers_, line.c_str());
        if (appended == nullptr) return fail("could not prepare the request: out of memory");
        request_headers_ = appended;
    }
    set(CURLOPT_HTTPHEADER, request_headers_);

    set(CURLOPT_PREREQFUNCTION, &Transfer::on_request_ready);
    set(CURLOPT_PREREQDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));
    return success();
}

Result<void> Transfer::start(CURLM* multi, Events& events) {
    events_ = &events;
    if (const CURLMcode code = curl_multi_add_handle(multi, handle_); code != CURLM_OK) {
        return fail(fmt::format("could not start the request: {}", curl_multi_strerror(code)));
    }
    multi_ = multi;
    return success();
}

void Transfer::finish(CURLcode outcome) {
    detach_from_multi();
    ended_ = true;
    if (outcome == CURLE_OK) {
        if (!head_complete_) complete_head();
        return;
    }
    if (failure_) return;  // stopped by a check of ours, which said why
    const std::string reason = error_text_[0] != '\0' ? std::string(error_text_.data()) : curl_easy_strerror(outcome);
    failure_ = head_complete_ ? fmt::format("error reading the response body: {}", reason) : sending_failure(reason);
}

std::string Transfer::sending_failure(std::string_view reason) const {
    return fmt::format("error sending request for url ({}): {}", config_.url, reason);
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

// libcurl sends a request again by itself when a reused connection dies before any answer. The
// server may have acted on the first one (an upload becoming two batches), so only the hop of a
// followed redirect may go out after the first request; anything else fails as no answer.
int Transfer::on_request_ready(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<Transfer*>(self);
    if (transfer.request_sent_) {
        transfer.failure_ = transfer.sending_failure("the connection closed before an answer arrived");
        return CURL_PREREQFUNC_ABORT;
    }
    transfer.request_sent_ = true;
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
        // A new response: an interim one or a redirect came before it.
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
    // libcurl reads the first Location as its line stands, without folded continuations.
    if (!location_ && equal_ignoring_ascii_case(name, "location")) location_ = std::string(line.substr(colon + 1));
    head_.headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
    return true;
}

bool Transfer::headers_ended() {
    if (current_status_ < 200) return true;  // 100 Continue, 103 Early Hints: the real answer follows
    // libcurl follows every 3xx that names a Location, or fails at the limit: not the final answer.
    const bool redirect = current_status_ >= 300 && current_status_ < 400 && location_ && names_a_target(*location_);
    if (redirect_limit_ > 0 && redirect) return redirects_followed_ == redirect_limit_ || may_follow(*location_);
    complete_head();
    return true;
}

// Judged here, before libcurl looks the new host up or connects to it.
bool Transfer::may_follow(std::string_view location) {
    char* from = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &from);
    const std::optional<std::string> target = redirect_target(from != nullptr ? from : config_.url, location);
    if (!target || !scope_.admits(*target)) {
        failure_ = outside_scope_text(target.value_or(std::string(location)));
        return false;
    }
    ++redirects_followed_;
    request_sent_ = false;
    return true;
}

void Transfer::complete_head() {
    head_.status = current_status_;
    if (head_.status == 0) curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &head_.status);
    char* url = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
    head_.url = url != nullptr ? url : config_.url;
    head_complete_ = true;
    events_->head_arrived(*this);
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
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
