#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bw::ota_updater {

// Reads one environment variable; nullopt when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvironmentReader process_environment();

// The proxies of one OTA HTTP client, read from the environment when the client is built.
struct ProxyChoice {
    // Proxy URLs with scheme http or https and a port (the scheme's when none was given), each
    // already fallen back to the all-schemes proxy.
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    // The NO_PROXY list as given.
    std::string bypass;
};

// "REQUEST_METHOD" set to anything turns every proxy off. Otherwise each value comes from the
// upper-case variable, else the lower-case one ("ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY",
// "NO_PROXY"); a value that is not valid UTF-8 counts as unset, and a proxy that does not parse
// as an http or https URL with a host (no scheme meaning http) as unusable.
ProxyChoice read_proxy_choice(const EnvironmentReader& environment);

// The proxy URL for a request to `scheme`://`host`, or nullopt to connect directly: none is set
// for the scheme, or the host is on the bypass list (split at "," with each entry trimmed: "*"
// matches every host; an IP address or a network in prefix notation matches addresses equal to
// it or inside it; any other entry is a domain, a leading dot ignored, matching itself and its
// subdomains without regard to case).
std::optional<std::string> proxy_for(const ProxyChoice& choice, std::string_view scheme, std::string_view host);

}  // namespace bw::ota_updater
