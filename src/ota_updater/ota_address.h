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

// An address ready to request, read as web browsers read one; user name and password travel
// apart from its texts.
struct Address {
    // For messages: serialised without user name and password.
    std::string url;
    // What goes to libcurl and into a Referer: also without the fragment.
    std::string wire;
    std::string scheme;
    std::string host;
    std::string port;
    std::optional<Credentials> credentials;
};

// Parses an absolute address of scheme http or https; the failure is the client's "builder
// error", naming the address when it parsed at all.
Result<Address> parse_address(std::string_view text);

// A Location header's value resolved against the address that answered; nullopt when it cannot
// be resolved.
std::optional<std::string> redirect_target(std::string_view location, const std::string& answered);

}  // namespace bw::ota_updater
