#include "ota_updater/ota_proxy_choice.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "lib/environment_proxy.h"
#include "ota_updater/utf8.h"
#include "ota_updater/curl_url.h"

namespace bw::ota_updater {
namespace {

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
        const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (!port || curl_url_set(url.get(), CURLUPART_PORT, port->c_str(), 0) != CURLUE_OK) return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL);
}

}  // namespace

EnvironmentReader process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

ProxyChoice read_proxy_choice(const EnvironmentReader& environment) {
    if (environment("REQUEST_METHOD")) return {};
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
    const auto& proxy = scheme == "https" ? choice.https_proxy : scheme == "http" ? choice.http_proxy : std::nullopt;
    if (!proxy || bypasses_proxy(choice.bypass, host)) return std::nullopt;
    return proxy;
}

}  // namespace bw::ota_updater
