#include "lib/environment_proxy.h"

#include <arpa/inet.h>

#include <cstdint>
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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::optional<in_addr> ipv4_address(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

// An IPv4 host against an entry "address[/bits]", as libcurl compares them: "/0", like no
// "/bits" at all, asks for the exact address.
bool matches_ipv4_entry(in_addr host, std::string_view entry) {
    // libcurl copies an entry into a buffer of 128 bytes first, and a longer one never matches.
    if (entry.size() >= 128) return false;
    const std::size_t slash = entry.find('/');
    const auto network = ipv4_address(std::string(entry.substr(0, slash)));
    const long bits = slash == std::string_view::npos ? 0 : std::atol(std::string(entry.substr(slash + 1)).c_str());
    if (!network || bits < 0 || bits > 32) return false;
    if (bits == 0 || bits == 32) return host.s_addr == network->s_addr;
    const std::uint32_t mask = 0xFFFFFFFFu << (32 - bits);
    return ((ntohl(host.s_addr) ^ ntohl(network->s_addr)) & mask) == 0;
}

// Any other host against an entry, as text: itself or a domain it lies in, a trailing dot on
// either and a leading dot on the entry not counting.
bool matches_name_entry(std::string_view name, std::string_view entry) {
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.size() == name.size()) return equal_ignoring_ascii_case(entry, name);
    return entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
           equal_ignoring_ascii_case(entry, name.substr(name.size() - entry.size()));
}

}  // namespace

bool bypasses_proxy(std::string_view bypass, std::string_view host) {
    if (host.empty() || bypass.empty()) return false;
    if (bypass == "*") return true;
    // libcurl is handed the address's host without the brackets of an IPv6 address, and compares
    // such a host as text.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const auto ipv4 = ipv4_address(std::string(host));
    if (!ipv4 && host.ends_with('.')) host.remove_suffix(1);
    while (!bypass.empty()) {
        while (!bypass.empty() && (is_blank(bypass.front()) || bypass.front() == ',')) bypass.remove_prefix(1);
        std::size_t length = 0;
        while (length < bypass.size() && !is_blank(bypass[length]) && bypass[length] != ',') ++length;
        const std::string_view entry = bypass.substr(0, length);
        bypass.remove_prefix(length);
        if (entry.empty()) continue;
        if (ipv4 ? matches_ipv4_entry(*ipv4, entry) : matches_name_entry(host, entry)) return true;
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
