#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw {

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
