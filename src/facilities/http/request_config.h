#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "ipc/command_call.h"

namespace bw::http {

using Header = std::pair<std::string, std::string>;

struct ProxyServer {
    std::string url;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> no_proxy;
};

// Proxies for every scheme, for http only and for https only; the scheme's own one wins.
struct ProxySettings {
    std::optional<ProxyServer> all;
    std::optional<ProxyServer> http;
    std::optional<ProxyServer> https;
};

struct DangerSettings {
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

// The `clientConfig` of a create-request call, decoded but not yet judged.
struct RequestConfig {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::optional<Bytes> data;
    std::optional<std::uint64_t> max_redirections;
    std::optional<std::uint64_t> connect_timeout_ms;
    std::optional<ProxySettings> proxy;
    DangerSettings danger;
};

// Takes `clientConfig` out of the call; fails with the invalid-args text for that key when it is
// missing or one of its fields is missing or of the wrong type.
Result<RequestConfig> take_request_config(ipc::CommandCall& call);

}  // namespace bw::http
