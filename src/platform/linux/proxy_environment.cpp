/*
 * Adds an explicit ":80" to proxy values in the environment that use the http scheme, or no
 * scheme, and name a host without a port; every other value is left as set.
 */
#include "platform/proxy_environment.h"

#include <cstdlib>

#include "core/ascii.h"

namespace bw::platform {
std::optional<std::string> with_http_proxy_port(std::string_view value) {
    std::size_t authority_start = 0;
    if (const std::size_t separator = value.find("://"); separator != std::string_view::npos) {
        if (!equal_ignoring_ascii_case(value.substr(0, separator), "http")) return std::nullopt;
        authority_start = separator + 3;
    }
    // With no path, query or fragment, npos makes the authority run to the end of the value.
    const std::size_t authority_end = value.find_first_of("/?#", authority_start);
    const std::string_view authority = value.substr(authority_start, authority_end - authority_start);
    const std::size_t at = authority.rfind('@');
    const std::string_view host_and_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // An IPv6 literal holds colons of its own; a port follows its closing bracket.
    const std::size_t bracket = host_and_port.rfind(']');
    const std::string_view after_host =
        bracket == std::string_view::npos ? host_and_port : host_and_port.substr(bracket);
    if (host_and_port.empty() || after_host.find(':') != std::string_view::npos) return std::nullopt;
    std::string ported(value);
    ported.insert(authority_start + authority.size(), ":80");
    return ported;
}

void give_http_proxies_their_port() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        // Only variables that are set are rewritten, overwriting their old value.
        if (const auto ported = with_http_proxy_port(value)) ::setenv(name, ported->c_str(), 1);
    }
}

}  // namespace bw::platform
