/*
 * Serves the page's built-in files from a table of Brotli-compressed entries. find_page_file maps
 * a URL path to an entry, trying a few fallbacks. serve_page_file decompresses the entry.
 * page_mime_type picks the content type from the leading bytes first and the extension second. A
 * hit carries the page origin as the allowed CORS origin, plus the content security policy when
 * one is given.
 */
#include "shell/page_serving.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "core/ascii.h"

namespace bw {
namespace {

// Invalid escapes stay as they are.
std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size means text[i + 2] exists, so a '%' in either of the last two places is kept
        // as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, so an escaped slash likewise decodes into a path
                // separator before lookup.
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

Bytes decompress(std::span<const std::uint8_t> compressed, std::size_t plain_size) {
    // The buffer is sized to the recorded plain size, and any other decoded length aborts, so the
    // body always holds exactly plain_size bytes.
    Bytes plain(plain_size);
    std::size_t decoded_size = plain.size();
    const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size, plain.data());
    // The table is generated with the program; a file that does not decode is a build fault.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != plain_size) std::abort();
    return plain;
}

struct Signature {
    std::string_view magic;
    std::string_view mime;
};

// The wasm entry passes its length, 4, because its leading zero byte would otherwise end the
// literal at once.
constexpr std::array signatures{
    Signature{"\x89PNG\r\n\x1a\n", "image/png"},
    Signature{"\xff\xd8\xff", "image/jpeg"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{"wOFF", "font/woff"},
    Signature{"wOF2", "font/woff2"},
    Signature{"%PDF-", "application/pdf"},
    Signature{std::string_view("\0asm", 4), "application/wasm"},
};

struct Extension {
    std::string_view extension;
    std::string_view mime;
};

constexpr std::array extensions{
    Extension{"html", "text/html"},       Extension{"htm", "text/html"},
    Extension{"js", "text/javascript"},   Extension{"mjs", "text/javascript"},
    Extension{"css", "text/css"},         Extension{"json", "application/json"},
    Extension{"svg", "image/svg+xml"},    Extension{"png", "image/png"},
    Extension{"jpg", "image/jpeg"},       Extension{"jpeg", "image/jpeg"},
    Extension{"gif", "image/gif"},        Extension{"webp", "image/webp"},
    Extension{"ico", "image/vnd.microsoft.icon"}, Extension{"woff", "font/woff"},
    Extension{"woff2", "font/woff2"},     Extension{"ttf", "font/ttf"},
    Extension{"txt", "text/plain"},       Extension{"wasm", "application/wasm"},
    Extension{"map", "application/json"}, Extension{"pdf", "application/pdf"},
};

}  // namespace

const PageFile* find_page_file(const PageFileTable& table, std::string_view url_path) {
    // Query and fragment are cut before decoding, so an encoded %3F stays part of the name.
    url_path = url_path.substr(0, url_path.find_first_of("?#"));
    if (url_path.ends_with('/')) url_path.remove_suffix(1);
    std::string path = percent_decode(url_path);
    // An empty path, as from "/" with its trailing slash removed, means index.html.
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    const std::string key = "/" + path;
    // The candidates are tried in order, ending with the root index.html, so an unknown path gets
    // the root page. For example, "/about" tries "/about", "/about.html", "/about/index.html" and
    // then "/index.html". nullptr comes back only when the table lacks /index.html.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (const PageFile* file = table.find(candidate)) return file;
    }
    return nullptr;
}

std::string_view page_mime_type(std::string_view path, std::span<const std::uint8_t> content) {
    // Only the first 16 bytes are compared, which is enough for every signature.
    const std::string_view head(reinterpret_cast<const char*>(content.data()), std::min<std::size_t>(content.size(), 16));
    for (const Signature& signature : signatures) {
        if (head.starts_with(signature.magic)) return signature.mime;
    }
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // The dot must come after the last slash, so a dot in a folder name gives no extension.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot + 1);
        // Extensions match exactly, so an upper-case "PNG" is not found and falls through to
        // text/html.
        for (const Extension& known : extensions) {
            if (known.extension == extension) return known.mime;
        }
    }
    return "text/html";
}

PageResponse serve_page_file(const PageFileTable& table, std::string_view url_path, std::string_view page_origin,
                             const std::optional<std::string>& content_security_policy) {
    PageResponse response;
    const PageFile* file = find_page_file(table, url_path);
    if (file == nullptr) {
        response.status = 404;
        response.content_type = "text/plain";
        return response;
    }
    response.body = decompress(file->brotli, file->plain_size);
    // The type comes from the decompressed bytes and the table's own path, not from the URL that
    // was asked for.
    response.content_type = std::string(page_mime_type(file->path, response.body));
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
    if (content_security_policy) response.headers.emplace_back("Content-Security-Policy", *content_security_policy);
    return response;
}

}  // namespace bw
