#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context/page_files.h"
#include "ipc/json.h"

namespace bw {

struct PageResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
};

// Finds the embedded file for the path of a requested URL (query and fragment included, as the
// web view gives it); unknown paths fall back to the page shell. nullptr only if the table has
// no "/index.html".
const PageFile* find_page_file(const PageFileTable& table, std::string_view url_path);

// The MIME type: the content's own signature for known binary formats, else the extension.
std::string_view page_mime_type(std::string_view path, std::span<const std::uint8_t> content);

// The whole answer for a page request, decompressed now: nothing is cached between requests.
PageResponse serve_page_file(const PageFileTable& table, std::string_view url_path, std::string_view page_origin,
                             const std::optional<std::string>& content_security_policy);

}  // namespace bw
