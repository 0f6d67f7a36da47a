/*
 * Copies the first value of a named header from a transfer's last answer, or gives nullopt when
 * libcurl finds none.
 */
#include "lib/curl_header.h"

namespace bw {

std::optional<std::string> first_header(CURL* handle, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return std::nullopt;
    return std::string(header->value);
}

}  // namespace bw
