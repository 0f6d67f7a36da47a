#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw {

// Whether libcurl would reach `host` (as the URL parser serialises it) directly by the bypass
// list `bypass`, the rule of CURLOPT_NOPROXY and "no_proxy" that the HTTP facility and the
// updater kept while libcurl chose their proxies: "*" alone matches every host; entries are
// split at commas and blanks; an IPv4 host matches an equal address or one inside a network
// "a.b.c.d/bits" ("/0" asks for the exact address); any other host, an IPv6 address too, is
// compared as text with each entry, which matches it or a domain it lies in, a trailing dot on
// either and a leading dot on the entry not counting, without regard to case.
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
