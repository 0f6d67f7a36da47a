#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::platform {

// An http proxy named without a port means the scheme's port, 80, but libcurl, reading the
// proxy variables itself for each request and redirect of the HTTP facility, would go to its
// own default, 1080. Gives each proxy variable naming such a proxy the port; must run before any
// other thread reads the environment.
void give_http_proxies_their_port();

// The value with ":80" after its host when it names an http proxy (scheme "http", or none, which
// libcurl reads as http) without a port; nullopt when it needs no change.
std::optional<std::string> with_http_proxy_port(std::string_view value);

}  // namespace bw::platform
