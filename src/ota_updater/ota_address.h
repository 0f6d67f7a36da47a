#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

// How the OTA HTTP client reads and writes addresses, kept apart from the client itself.
namespace bw::ota_updater {

struct Credentials {
    std::string user;
    std::string password;
};

// An address ready to request: its text without user name and password, which travel apart.
struct Address {
    std::string url;
    std::string scheme;
    std::string host;
    std::string port;
    std::optional<Credentials> credentials;
};

// Parses an absolute address of scheme http or https with a host; the failure is the client's
// "builder error", naming the address when it parsed at all.
Result<Address> parse_address(const std::string& text);

// A Location header's value resolved against the address that answered; nullopt when it cannot
// be resolved.
std::optional<std::string> redirect_target(const std::string& location, const std::string& answered);

// The address without its fragment, as a Referer carries it.
std::string without_fragment(const std::string& address);

// The address as received, but with a user name and password in its authority left out, so that
// a log line never shows them.
std::string without_credentials(std::string_view url);

}  // namespace bw::ota_updater
