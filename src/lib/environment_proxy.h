#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw {

// Whether `host` matches the bypass list: entries split at "," and trimmed; "*" matches every
// host; an IP address or a network in prefix notation matches addresses equal to it or inside
// it; any other entry is a domain (a leading dot ignored) matching itself and its subdomains,
// without regard to case.
bool bypasses_proxy(std::string_view bypass, std::string_view host);

// The proxy that libcurl would take from the environment for a request to `scheme`://`host`, by
// its own variables and order, or nullopt to connect directly: none is named, or the host is on
// the bypass list ("no_proxy", else "NO_PROXY"). An upper-case HTTP_PROXY is never read, as a web
// server may set it from a request header.
std::optional<std::string> environment_proxy(std::string_view scheme, std::string_view host);

// Whether a request to `scheme` through `proxy` names its whole address in the request line: an
// http request through an http or https proxy (a value without scheme is read as http). A tunnel
// (an https request, or a SOCKS proxy) carries the path alone.
bool goes_in_absolute_form(std::string_view proxy, std::string_view scheme);

}  // namespace bw
