#include "facilities/http/request_checks.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "url/address_without_credentials.h"
#include "url/url.h"

namespace bw::http {
namespace {

// The characters of an HTTP token: methods and header names are tokens.
bool is_token(std::string_view text) {
    constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               symbols.find(c) != std::string_view::npos;
    });
}

// A header value may hold anything but the bytes that would end the header or the message.
bool is_header_value(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Result<void> check_url(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) return fail("out of memory while parsing the URL");
    // Any scheme parses here so that an unsupported one gets its own refusal below.
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        code != CURLUE_OK) {
        return fail(fmt::format("invalid URL {}: {}", address_without_credentials(url), curl_url_strerror(code)));
    }
    char* scheme_text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme_text, 0) != CURLUE_OK) {
        return fail(fmt::format("invalid URL {}: no scheme", address_without_credentials(url)));
    }
    const std::string scheme(scheme_text);
    curl_free(scheme_text);
    if (scheme != "http" && scheme != "https") {
        return fail(fmt::format("scheme {} not supported: {}", scheme, address_without_credentials(url)));
    }
    return success();
}

}  // namespace

Result<void> check_request(const RequestConfig& config) {
    if (!is_token(config.method)) return fail(fmt::format("invalid HTTP method: {}", config.method));
    if (auto url = check_url(config.url); !url) return url;
    for (const auto& [name, value] : config.headers) {
        if (!is_token(name)) return fail(fmt::format("invalid header name: {}", name));
        if (!is_header_value(value)) return fail(fmt::format("invalid header value for {}", name));
    }
    if (config.danger.accept_invalid_certs || config.danger.accept_invalid_hostnames) {
        return fail("switching off the server certificate checks is not allowed");
    }
    return success();
}

std::string outside_scope_text(std::string_view url) {
    // An address shows as the parser read it, which is what the scope judged; a parsed address
    // without an authority ("user:secret@proxy:8080") and text that does not parse have their
    // credentials cut out as well.
    const auto parsed = Url::parse(url);
    return fmt::format("url not allowed on the configured scope: {}",
                       address_without_credentials(parsed ? parsed->serialize(Url::Credentials::Exclude) : url));
}

}  // namespace bw::http
