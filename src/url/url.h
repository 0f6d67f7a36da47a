#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bw {

// An address parsed the way web browsers parse one (the WHATWG URL Standard's basic URL
// parser), for every scheme. The parts are kept as their serialised texts.
class Url {
public:
    enum class Credentials { Include, Exclude };
    enum class Fragment { Include, Exclude };

    // `input` is UTF-8; bytes that are not are read as U+FFFD. A relative reference is resolved
    // against `base` when one is given. nullopt when the text is no valid address.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

    // The whole address; with Credentials::Exclude the form fit for messages and logs.
    std::string serialize(Credentials credentials = Credentials::Include, Fragment fragment = Fragment::Include) const;
    std::string href() const { return serialize(); }

    const std::string& scheme() const { return scheme_; }
    bool is_special() const;

    // Percent-encoded as in the address; the decoded forms are what an authorization header sends.
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    std::string decoded_username() const;
    std::string decoded_password() const;
    bool has_credentials() const { return !username_.empty() || !password_.empty(); }

    // The serialised host (an IPv6 address in brackets); nullopt when the address has none,
    // "" for an empty host such as that of "file:///x".
    const std::optional<std::string>& host() const { return host_; }
    // The port written in the address, absent when none was or it is the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }
    // The port a connection goes to: the written one, else the scheme's default.
    std::optional<std::uint16_t> port_or_default() const { return port_ ? port_ : default_port(scheme_); }
    static std::optional<std::uint16_t> default_port(std::string_view scheme);

    const std::string& pathname() const { return path_; }
    bool has_opaque_path() const { return opaque_path_; }
    // Without the leading "?" or "#"; nullopt when the address has none, "" for a bare mark.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The path and query as an HTTP request line carries them.
    std::string request_target() const;

private:
    friend class UrlParser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    // Serialised: each segment with a "/" before it, or the whole opaque path.
    std::string path_;
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace bw
