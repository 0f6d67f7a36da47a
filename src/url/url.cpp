/*
 * Serialises a Url from its stored parts and answers scheme questions from a fixed table of
 * special schemes and their default ports. is_special and default_port both go through
 * find_special, a linear search by exact name. serialize joins the already-serialised scheme,
 * authority, path, query and fragment in that order, with no further escaping.
 */
#include "url/url.h"

#include <array>

#include "url/percent_encoding.h"

namespace bw {
namespace {

struct SchemePort {
    std::string_view scheme;
    std::optional<std::uint16_t> port;
};

// "file" is special but has no default port, so default_port("file") and port_or_default() for a
// file address with no written port give nullopt.
constexpr std::array<SchemePort, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SchemePort* find_special(std::string_view scheme) {
    for (const auto& entry : special_schemes) {
        if (entry.scheme == scheme) return &entry;
    }
    return nullptr;
}

}  // namespace

bool Url::is_special() const { return find_special(scheme_) != nullptr; }

std::optional<std::uint16_t> Url::default_port(std::string_view scheme) {
    const auto* entry = find_special(scheme);
    return entry != nullptr ? entry->port : std::nullopt;
}

std::string Url::decoded_username() const { return url::percent_decode(username_); }
std::string Url::decoded_password() const { return url::percent_decode(password_); }

std::string Url::serialize(Credentials credentials, Fragment fragment) const {
    std::string out = scheme_;
    out += ':';
    if (host_) {
        out += "//";
        if (credentials == Credentials::Include && has_credentials()) {
            out += username_;
            if (!password_.empty()) out += ':' + password_;
            out += '@';
        }
        out += *host_;
        if (port_) out += ':' + std::to_string(*port_);
    } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
        // Without it, a path starting with an empty segment would read back as a host.
        out += "/.";
    }
    out += path_;
    if (query_) out += '?' + *query_;
    if (fragment == Fragment::Include && fragment_) out += '#' + *fragment_;
    return out;
}

// Never includes the fragment; path "/a" with query "x=1" gives "/a?x=1", and an empty query still
// adds the "?", giving "/a?".
std::string Url::request_target() const {
    std::string target = path_;
    if (query_) target += '?' + *query_;
    return target;
}

}  // namespace bw
