#include "ota_updater/ota_address.h"

#include <algorithm>

#include "ota_updater/curl_url.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {

Result<Address> parse_address(const std::string& text) {
    const UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return fail(std::string(texts::builder_error));
    }
    Address address;
    auto user = url_part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    auto password = url_part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (user || password) {
        address.credentials = Credentials{user.value_or(""), password.value_or("")};
        curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    }
    address.url = url_part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT).value_or(text);
    address.scheme = url_part(url.get(), CURLUPART_SCHEME).value_or("");
    address.host = url_part(url.get(), CURLUPART_HOST).value_or("");
    address.port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    if (address.host.empty() || (address.scheme != "http" && address.scheme != "https")) {
        return fail(texts::for_url(texts::builder_error, address.url));
    }
    return address;
}

std::optional<std::string> redirect_target(const std::string& location, const std::string& answered) {
    const UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, answered.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL);
}

std::string without_fragment(const std::string& address) { return address.substr(0, address.find('#')); }

std::string without_credentials(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::size_t authority = scheme_end + 3;
    const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
    const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, authority)) + std::string(url.substr(authority + at + 1));
}

}  // namespace bw::ota_updater
