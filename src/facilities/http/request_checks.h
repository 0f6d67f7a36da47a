#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "facilities/http/request_config.h"

namespace bw::http {

// Refuses, with the text the page receives, a request the facility will not make: a method, URL
// or header that is not valid HTTP, a scheme other than http and https, or settings that would
// switch the server certificate checks off.
Result<void> check_request(const RequestConfig& config);

// The refusal of an address that the URL scope does not admit: the first one, a redirect's or a
// proxy's, shown without user name and password.
std::string outside_scope_text(std::string_view url);

}  // namespace bw::http
