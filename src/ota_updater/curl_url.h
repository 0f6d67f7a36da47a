#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "lib/curl_handles.h"

namespace bw::ota_updater {

// One part of a parsed URL, or nullopt when the URL has none.
inline std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace bw::ota_updater
