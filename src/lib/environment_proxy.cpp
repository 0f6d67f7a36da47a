#include "lib/environment_proxy.h"

#include <cstdlib>
#include <initializer_list>

#include "core/ascii.h"
#include "ota_updater/ota_proxy_choice.h"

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

}  // namespace

std::optional<std::string> environment_proxy(std::string_view scheme, std::string_view host) {
    auto own = scheme == "https" ? first_variable({"https_proxy", "HTTPS_PROXY"}) : first_variable({"http_proxy"});
    auto proxy = own ? std::move(own) : first_variable({"all_proxy", "ALL_PROXY"});
    if (proxy && ota_updater::bypasses_proxy(first_variable({"no_proxy", "NO_PROXY"}).value_or(""), host)) {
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
