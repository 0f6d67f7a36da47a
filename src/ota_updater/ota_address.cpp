/*
 * Reads an address the way web browsers do, through Url, and keeps only http and https addresses.
 * The credentials are split out into their own field, so neither url nor wire carries them. A
 * redirect's Location is resolved against the address that answered. A parse failure gives the
 * bare builder error. A wrong scheme also names the address, with its credentials removed.
 */
#include "ota_updater/ota_address.h"

#include "ota_updater/ota_texts.h"
#include "url/address_without_credentials.h"
#include "url/url.h"

namespace bw::ota_updater {

Result<Address> parse_address(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url) return fail(std::string(texts::builder_error));
    Address address;
    address.url = url->serialize(Url::Credentials::Exclude);
    if (url->scheme() != "http" && url->scheme() != "https") {
        // Without an authority the parser keeps "user:secret@host" whole, as a path.
        return fail(texts::for_url(texts::builder_error, address_without_credentials(address.url)));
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

}  // namespace bw::ota_updater
