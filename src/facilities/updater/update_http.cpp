#include "facilities/updater/update_http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <memory>

#include "core/redact_credentials.h"
#include "facilities/http/reason_phrases.h"
#include "facilities/http/redirect_target.h"
#include "lib/curl_handles.h"
#include "lib/curl_header.h"
#include "lib/environment_proxy.h"
#include "lib/tls_settings.h"
#include "url/url.h"

namespace bw {
namespace {

constexpr long redirect_limit = 10;
// A check or download holds a worker while it waits: a server or proxy that never answers must
// give it back, while a slow but moving download goes on.
constexpr long connect_limit_seconds = 30;
constexpr long stall_limit_seconds = 60;

struct Download {
    CURL* handle;
    const BodyReader& reader;
    bool started = false;
};

long status_of(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void start(Download& download) {
    download.started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(download.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (download.reader.on_start) {
        download.reader.on_start(length >= 0 ? std::optional(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
    auto& download = *static_cast<Download*>(context);
    const std::size_t length = size * count;
    // The body of an answer outside 2xx is an error page, not the resource asked for.
    if (!is_success_status(status_of(download.handle))) return length;
    if (!download.started) start(download);
    if (download.reader.on_chunk) download.reader.on_chunk(std::string_view(data, length));
    return length;
}

// Why libcurl's own parser refuses `location` resolved against `base`, for failure texts that read
// as libcurl's did while it followed redirects itself.
std::string_view unreadable_location_reason(const std::string& base, const std::string& location) {
    const CurlUrlHandle url(curl_url());
    CURLUcode code = url ? curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    if (code == CURLUE_OK) {
        code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    }
    // Where the two parsers disagree, the address is still malformed to this one.
    return curl_url_strerror(code == CURLUE_OK ? CURLUE_MALFORMED_INPUT : code);
}

struct HeaderListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool is_success_status(long status) { return status >= 200 && status <= 299; }

std::string status_failure(long status) {
    const std::string_view reason = http::reason_phrase(status);
    return reason.empty() ? fmt::format("HTTP {}", status) : fmt::format("HTTP {} {}", status, reason);
}

Result<long> updater_get(const std::string& url, const std::string& user_agent, std::string_view accept,
                         const BodyReader& reader) {
    auto first = Url::parse(url);
    if (!first) return fail(curl_easy_strerror(CURLE_URL_MALFORMAT));
    install_tls_settings();
    const CurlEasyHandle handle(curl_easy_init());
    if (!handle) return fail("could not create an HTTP transfer");
    const std::string accept_line = fmt::format("Accept: {}", accept);
    const std::unique_ptr<curl_slist, HeaderListCleanup> headers(curl_slist_append(nullptr, accept_line.c_str()));
    if (!headers) return fail("could not prepare the request: out of memory");

    Download download{handle.get(), reader};
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURLcode status = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (status == CURLE_OK) status = curl_easy_setopt(handle.get(), option, value);
    };
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, connect_limit_seconds);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, stall_limit_seconds);
    set(CURLOPT_USERAGENT, user_agent.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_ERRORBUFFER, error_text.data());
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&download));
    // The proxy is chosen per hop below; libcurl must not read the environment on its own.
    set(CURLOPT_NOPROXY, "");
    apply_tls_settings(handle.get(), TrustStore::system_store);
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));

    // Redirects are followed here rather than by libcurl, so that each hop's request line fits the
    // proxy chosen for that hop.
    Url current = std::move(*first);
    for (long redirects = 0;; ++redirects) {
        const std::string wire = current.serialize(Url::Credentials::Include, Url::Fragment::Exclude);
        const auto proxy = environment_proxy(current.scheme(), current.host().value_or(""));
        // Through an http proxy libcurl would rebuild the address itself and drop an empty query.
        const std::string target = proxy && goes_in_absolute_form(*proxy, current.scheme())
                                       ? current.serialize(Url::Credentials::Exclude, Url::Fragment::Exclude)
                                       : std::string();
        set(CURLOPT_URL, wire.c_str());
        set(CURLOPT_PROXY, proxy ? proxy->c_str() : "");
        set(CURLOPT_REQUEST_TARGET, target.empty() ? nullptr : target.c_str());
        if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));

        error_text[0] = '\0';
        if (const CURLcode outcome = curl_easy_perform(handle.get()); outcome != CURLE_OK) {
            // libcurl repeats a proxy value it cannot read whole, password and all.
            return fail(redact_credentials(error_text[0] != '\0' ? std::string_view(error_text.data())
                                                                 : curl_easy_strerror(outcome)));
        }
        const long answer = status_of(handle.get());
        // Any 3xx with a target leads on, as it did while libcurl followed redirects.
        const auto location = answer >= 300 && answer <= 399 ? first_header(handle.get(), "Location") : std::nullopt;
        if (!location || !http::names_a_target(*location)) {
            // An empty body still starts.
            if (is_success_status(answer) && !download.started) start(download);
            return answer;
        }
        if (redirects == redirect_limit) return fail(fmt::format("Maximum ({}) redirects followed", redirect_limit));
        auto next = http::redirect_target(current, *location);
        if (!next) {
            return fail(fmt::format("The redirect target URL could not be parsed: {}",
                                    unreadable_location_reason(wire, *location)));
        }
        current = std::move(*next);
    }
}

}  // namespace bw
