#include "facilities/http/redirect_target.h"

#include <curl/curl.h>

#include <memory>

namespace bw::http {
namespace {

constexpr std::string_view header_space = " \t\r\n\v\f";

// What libcurl reads of a header value: the spaces before it skipped, up to the next line end,
// without the spaces after it.
std::string_view strip(std::string_view text) {
    const auto first = text.find_first_not_of(header_space);
    if (first == std::string_view::npos) return {};
    text = text.substr(first);
    text = text.substr(0, text.find_first_of("\r\n"));
    const auto last = text.find_last_not_of(header_space);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace

bool names_a_target(std::string_view location) { return !strip(location).empty(); }

std::optional<std::string> redirect_target(const std::string& from, std::string_view location) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    const std::string relative(strip(location));
    if (!url || relative.empty() || curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, relative.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return std::nullopt;
    std::string target(resolved);
    curl_free(resolved);
    return target;
}

}  // namespace bw::http
