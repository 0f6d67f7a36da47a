#include "ota_updater/ota_address.h"

#include <algorithm>

#include "core/ascii.h"
#include "ota_updater/ota_texts.h"
#include "url/url.h"

namespace bw::ota_updater {

Result<Address> parse_address(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url) return fail(std::string(texts::builder_error));
    Address address;
    address.url = url->serialize(Url::Credentials::Exclude);
    if (url->scheme() != "http" && url->scheme() != "https") {
        return fail(texts::for_url(texts::builder_error, address.url));
    }
    address.wire = url->serialize(Url::Credentials::Exclude, Url::Fragment::Exclude);
    address.scheme = url->scheme();
    address.host = url->host().value_or("");
    address.port = std::to_string(url->port_or_default().value_or(0));
    if (url->has_credentials()) address.credentials = Credentials{url->decoded_username(), url->decoded_password()};
    return address;
}

std::optional<std::string> redirect_target(std::string_view location, const std::string& answered) {
    const auto base = Url::parse(answered);
    if (!base) return std::nullopt;
    const auto target = Url::parse(location, &*base);
    if (!target) return std::nullopt;
    return target->href();
}

std::string without_credentials(std::string_view url) {
    // Where a URL parser finds the authority, read from the raw text so that the rest stays as
    // received, also when it does not parse: after the scheme's colon and the slashes that
    // follow it (any number of either kind for the schemes of the web, exactly "//" for others;
    // tabs and line ends do not count), up to the first "/", "?" or "#" (or "\\" on the web).
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::string(url);
    constexpr std::string_view tab_or_newline = "\t\n\r";
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        if (tab_or_newline.find(c) != std::string_view::npos) continue;
        if (scheme.empty() && static_cast<unsigned char>(c) <= ' ') continue;
        scheme += ascii_lower(c);
    }
    const bool special = Url::default_port(scheme).has_value() || scheme == "file";
    std::size_t authority = colon + 1;
    int slashes = 0;
    for (; authority < url.size(); ++authority) {
        const char c = url[authority];
        if (tab_or_newline.find(c) != std::string_view::npos) continue;
        if (c != '/' && !(special && c == '\\')) break;
        if (!special && ++slashes > 2) break;
    }
    if (!special && slashes < 2) return std::string(url);
    const std::size_t authority_end = std::min(url.find_first_of(special ? "/\\?#" : "/?#", authority), url.size());
    const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, authority)) + std::string(url.substr(authority + at + 1));
}

}  // namespace bw::ota_updater
