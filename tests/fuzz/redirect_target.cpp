// A server's Location header, resolved the way the HTTP facility judges and follows a redirect hop.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "facilities/http/redirect_target.h"

namespace {

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto from = bw::Url::parse("http://stock:5100/api/invoice-imports/7");
    const std::string_view location(reinterpret_cast<const char*>(data), size);
    const auto target = bw::http::redirect_target(*from, location);
    if (!target) return 0;
    // A blank value is no redirect at all, never one back to the page it came from.
    if (!bw::http::names_a_target(location)) std::abort();
    // The scope refuses every other scheme, so no request goes there.
    if (target->scheme() != "http" && target->scheme() != "https") return 0;
    const std::string wire = target->serialize(bw::Url::Credentials::Include, bw::Url::Fragment::Exclude);
    // What goes to libcurl is the normalised address: every space and control character is
    // encoded or refused, so nothing in it can read differently to the scope than to libcurl.
    for (const char c : wire) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) std::abort();
    }
    // libcurl, reading that text as it reads a request's address, goes where the scope judged:
    // the same scheme, host and port (or refuses the address, and nothing is sent).
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> curl(curl_url(), curl_url_cleanup);
    if (curl_url_set(curl.get(), CURLUPART_URL, wire.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return 0;
    }
    const auto scheme = part(curl.get(), CURLUPART_SCHEME);
    const auto host = part(curl.get(), CURLUPART_HOST);
    const auto port = part(curl.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || *scheme != target->scheme()) std::abort();
    if (!host || bw::ascii_lowercase(*host) != target->host()) std::abort();
    if (!port || *port != std::to_string(*target->port_or_default())) std::abort();
    if (part(curl.get(), CURLUPART_PATH) != target->pathname()) std::abort();
    return 0;
}
