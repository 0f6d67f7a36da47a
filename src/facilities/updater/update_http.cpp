#include "facilities/updater/update_http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <memory>

#include "core/redact_credentials.h"
#include "facilities/http/reason_phrases.h"
#include "lib/tls_settings.h"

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

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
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
    install_tls_settings();
    const std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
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
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, redirect_limit);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, connect_limit_seconds);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, stall_limit_seconds);
    set(CURLOPT_USERAGENT, user_agent.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_ERRORBUFFER, error_text.data());
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&download));
    apply_tls_settings(handle.get(), TrustStore::system_store);
    if (status != CURLE_OK) return fail(fmt::format("could not prepare the request: {}", curl_easy_strerror(status)));

    if (const CURLcode outcome = curl_easy_perform(handle.get()); outcome != CURLE_OK) {
        // libcurl repeats a proxy value it cannot read whole, password and all.
        return fail(redact_credentials(error_text[0] != '\0' ? std::string_view(error_text.data())
                                                             : curl_easy_strerror(outcome)));
    }
    const long final_status = status_of(handle.get());
    // An empty body still starts.
    if (is_success_status(final_status) && !download.started) start(download);
    return final_status;
}

}  // namespace bw
