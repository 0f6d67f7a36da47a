#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace bw::ota_updater {

// The final response of a successful GET.
struct OtaHttpBody {
    // The first Content-Type header, when there is one.
    std::optional<std::string> content_type;
    std::string bytes;
};

// One GET with a client of its own, built for this call alone: proxies read from the
// environment now, the host's TLS settings, no time-out of its own, redirects followed (at most
// 10), the body taken as it arrives. A final status outside 200 to 299 fails with "HTTP <code>
// <reason>" and its body is not read; every other failure is the client's own error text.
Result<OtaHttpBody> ota_http_get(std::string_view url);

}  // namespace bw::ota_updater
