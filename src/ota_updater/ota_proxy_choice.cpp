/*
 * Picks the proxy for an OTA request from environment variables. read_proxy_choice reads the proxy
 * URLs once through an EnvironmentReader and checks and completes them with libcurl's URL parser.
 * proxy_for later chooses one by scheme and drops it when the host is on the NO_PROXY text. Each
 * bypass entry is tried first as an IP address or network, parsed with inet_pton, and only
 * otherwise as a domain suffix.
 */
#include "ota_updater/ota_proxy_choice.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "core/ascii.h"
#include "ota_updater/utf8.h"
#include "ota_updater/curl_url.h"

namespace bw::ota_updater {
namespace {

// Strips only space, tab, CR and LF from both ends, so the entry " a.com " in a bypass list
// becomes "a.com".
std::string_view trimmed(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// An IPv4 address fills the first 4 bytes and sets bits to 32; an IPv6 address fills all 16 and
// sets 128, so bits also tells the two families apart.
struct IpAddress {
    std::array<unsigned char, 16> bytes{};
    unsigned bits = 0;
};

// Square brackets are stripped first so that "[::1]" parses as IPv6; the string copy gives
// inet_pton the NUL-terminated text it needs.
std::optional<IpAddress> parse_ip_address(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    const std::string terminated(text);
    IpAddress address;
    if (::inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) {
        address.bits = 32;
    } else if (::inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) {
        address.bits = 128;
    } else {
        return std::nullopt;
    }
    return address;
}

// Compares bit by bit from the most significant bit of byte 0; for bit 9 it tests mask 0x40 of
// byte 1. A prefix of 0 matches any pair.
bool same_prefix(const IpAddress& a, const IpAddress& b, unsigned prefix_bits) {
    for (unsigned bit = 0; bit < prefix_bits; ++bit) {
        const unsigned mask = 0x80u >> (bit % 8);
        if ((a.bytes[bit / 8] & mask) != (b.bytes[bit / 8] & mask)) return false;
    }
    return true;
}

// Nullopt when the entry is no address or network; else whether `host` lies in it.
std::optional<bool> matches_network(std::string_view entry, const std::optional<IpAddress>& host) {
    const std::size_t slash = entry.find('/');
    const auto network = parse_ip_address(entry.substr(0, slash));
    if (!network) return std::nullopt;
    unsigned prefix_bits = network->bits;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix_bits);
        if (error != std::errc() || end != digits.data() + digits.size() || prefix_bits > network->bits) {
            return std::nullopt;
        }
    }
    // An entry that is an address, with a host that is not one or is of the other family, gives
    // false rather than nullopt, so the entry is not tried again as a domain.
    return host && host->bits == network->bits && same_prefix(*host, *network, prefix_bits);
}

bool matches_domain(std::string_view entry, std::string_view host) {
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) return false;
    if (equal_ignoring_ascii_case(entry, host)) return true;
    // The host must end in the entry right after a dot: "example.com" matches "a.example.com" but
    // not "badexample.com".
    return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
           equal_ignoring_ascii_case(entry, host.substr(host.size() - entry.size()));
}

bool on_bypass_list(std::string_view bypass, std::string_view host) {
    // Parsed once, because every entry is compared against the same host.
    const auto host_address = parse_ip_address(host);
    while (!bypass.empty()) {
        const std::size_t comma = bypass.find(',');
        const std::string_view entry = trimmed(bypass.substr(0, comma));
        bypass = comma == std::string_view::npos ? std::string_view() : bypass.substr(comma + 1);
        if (entry == "*") return true;
        if (const auto inside = matches_network(entry, host_address)) {
            if (*inside) return true;
        } else if (matches_domain(entry, host)) {
            return true;
        }
    }
    return false;
}

// The upper-case name wins; a value that is not valid UTF-8 is skipped, so the lower-case one is
// tried next.
std::optional<std::string> first_set(const EnvironmentReader& environment, const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        auto value = environment(name);
        if (value && is_valid_utf8(*value)) return value;
    }
    return std::nullopt;
}

// The proxy as a URL with scheme http or https, a host and a port; nullopt when it is none.
std::optional<std::string> usable_proxy(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string text = value->find("://") == std::string::npos ? "http://" + *value : *value;
    const CurlUrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    const auto host = url_part(url.get(), CURLUPART_HOST);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty()) return std::nullopt;
    // Without a port libcurl would go to its own proxy port, 1080; the scheme's port is meant.
    if (!url_part(url.get(), CURLUPART_PORT)) {
        // CURLU_DEFAULT_PORT answers the scheme's own port, 80 for http or 443 for https, which is
        // then written into the URL.
        const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (!port || curl_url_set(url.get(), CURLUPART_PORT, port->c_str(), 0) != CURLUE_OK) return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL);
}

}  // namespace

// Each call reads the variable as it is at that moment and copies it.
EnvironmentReader process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

ProxyChoice read_proxy_choice(const EnvironmentReader& environment) {
    // A set REQUEST_METHOD, even an empty one, gives a choice with no proxies and an empty bypass
    // list.
    if (environment("REQUEST_METHOD")) return {};
    // ALL_PROXY passes the same checks, so a scheme-specific value that is unset or unusable falls
    // back to it.
    const auto all = usable_proxy(first_set(environment, "ALL_PROXY", "all_proxy"));
    ProxyChoice choice;
    choice.http_proxy = usable_proxy(first_set(environment, "HTTP_PROXY", "http_proxy"));
    if (!choice.http_proxy) choice.http_proxy = all;
    choice.https_proxy = usable_proxy(first_set(environment, "HTTPS_PROXY", "https_proxy"));
    if (!choice.https_proxy) choice.https_proxy = all;
    choice.bypass = first_set(environment, "NO_PROXY", "no_proxy").value_or("");
    return choice;
}

std::optional<std::string> proxy_for(const ProxyChoice& choice, std::string_view scheme, std::string_view host) {
    // Only http and https have proxies; any other scheme connects directly.
    const auto& proxy = scheme == "https" ? choice.https_proxy : scheme == "http" ? choice.http_proxy : std::nullopt;
    if (!proxy || on_bypass_list(choice.bypass, host)) return std::nullopt;
    return proxy;
}

}  // namespace bw::ota_updater
