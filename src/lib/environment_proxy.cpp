#include "lib/environment_proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <initializer_list>

#include "core/ascii.h"

namespace bw {
namespace {

// The first of the environment variables that is set and not empty.
std::optional<std::string> first_variable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

struct IpAddress {
    std::array<unsigned char, 16> bytes{};
    unsigned bits = 0;
};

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
    return host && host->bits == network->bits && same_prefix(*host, *network, prefix_bits);
}

bool matches_domain(std::string_view entry, std::string_view host) {
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) return false;
    if (equal_ignoring_ascii_case(entry, host)) return true;
    return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
           equal_ignoring_ascii_case(entry, host.substr(host.size() - entry.size()));
}

}  // namespace

bool bypasses_proxy(std::string_view bypass, std::string_view host) {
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

std::optional<std::string> environment_proxy(std::string_view scheme, std::string_view host) {
    auto own = scheme == "https" ? first_variable({"https_proxy", "HTTPS_PROXY"}) : first_variable({"http_proxy"});
    auto proxy = own ? std::move(own) : first_variable({"all_proxy", "ALL_PROXY"});
    if (proxy && bypasses_proxy(first_variable({"no_proxy", "NO_PROXY"}).value_or(""), host)) {
        return std::nullopt;
    }
    return proxy;
}

bool goes_in_absolute_form(std::string_view proxy, std::string_view scheme) {
    if (scheme != "http") return false;
    const auto separator = proxy.find("://");
    if (separator == std::string_view::npos) return true;
    const std::string_view proxy_scheme = proxy.substr(0, separator);
    return equal_ignoring_ascii_case(proxy_scheme, "http") || equal_ignoring_ascii_case(proxy_scheme, "https");
}

}  // namespace bw
