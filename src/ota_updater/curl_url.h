#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace bw::ota_updater {

struct UrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A URL parsed by libcurl, released when it goes out of scope.
using UrlHandle = std::unique_ptr<CURLU, UrlCloser>;

// One part of a parsed URL, or nullopt when the URL has none.
inline std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace bw::ota_updater
