/*
 * Turns {"url": pattern} values into scheme, host, port and path globs and judges parsed addresses
 * against them. parse_pattern splits the pattern text by hand and returns nothing for a value it
 * cannot read; Address::of takes the same four parts from a parsed Url, so both sides meet in one
 * form. admits refuses anything but http and https, lets any matching denied pattern win, and
 * otherwise needs one allowed pattern to match scheme, host, port and path together.
 */
#include "shell/url_scope.h"

#include <algorithm>
#include <cctype>

#include "core/ascii.h"
#include "url/url.h"

namespace bw {
namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching the ctype functions as negative
// values.
bool is_alpha(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }
bool is_digit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }
bool is_hex(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

bool all_of(std::string_view text, bool (*allowed)(char)) { return std::all_of(text.begin(), text.end(), allowed); }

bool scheme_char(char ch) { return is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.'; }

// What a pattern's host may hold: a host name in ASCII and the glob's wildcards.
bool glob_host_char(char ch) {
    return is_alpha(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '*' || ch == '?';
}
bool glob_port_char(char ch) { return is_digit(ch) || ch == '*' || ch == '?'; }

std::optional<std::string> scheme_of(std::string_view text, std::string_view& rest) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!all_of(scheme, scheme_char)) return std::nullopt;
    rest = text.substr(colon + 3);
    return ascii_lowercase(scheme);
}

struct HostPort {
    std::string_view host;
    std::optional<std::string_view> port;
};

// A pattern's "host" or "host:port".
std::optional<HostPort> split_host_port(std::string_view text) {
    // Splits at the first ":" only; "a.com:" keeps an empty port, which parse_pattern refuses, and
    // ":80" has no host and fails here.
    const auto colon = text.find(':');
    HostPort parts{text.substr(0, colon), std::nullopt};
    if (colon != std::string_view::npos) parts.port = text.substr(colon + 1);
    if (parts.host.empty()) return std::nullopt;
    return parts;
}

bool is_unreserved(char ch) { return is_alpha(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~'; }

// Only called on hex digits; "| 0x20" folds "A" to "F" into lower case, so "B" gives 11.
int hex_value(char ch) { return is_digit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10; }

// Escapes of letters, digits and "-._~" name the same resource as the characters themselves,
// so they are decoded; other escapes stay, with upper-case hex, so "/%2f" still differs from "/".
std::string normalise_escapes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A "%" without two hex digits after it, such as a trailing "%4", is copied as it stands.
        if (path[i] != '%' || i + 2 >= path.size() || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) {
            out += path[i];
            continue;
        }
        // For example "%7e" becomes "~" while "%2f" becomes "%2F".
        const auto decoded = static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
        if (is_unreserved(decoded)) {
            out += decoded;
        } else {
            out += '%';
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 1])));
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 2])));
        }
        i += 2;
    }
    return out;
}

}  // namespace

// The parts of an address that patterns are matched against, taken from its parsed form: the
// host as the parser serialises it (ASCII lower case, international names in their ACE form,
// numeric hosts in canonical form) and the path with dot segments resolved.
struct UrlScope::Address {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;  // absent when none is given or it is the scheme's default
    std::string path;

    static std::optional<Address> of(const Url& url) {
        // An address with no host gives no Address, and admits then refuses it.
        if (!url.host()) return std::nullopt;
        std::optional<std::string> port;
        if (url.port()) port = std::to_string(*url.port());
        return Address{url.scheme(), *url.host(), std::move(port), normalise_escapes(url.pathname())};
    }
};

std::optional<UrlScope::Pattern> UrlScope::parse_pattern(const Json& value) {
    if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) return std::nullopt;
    const auto& text = value["url"].get_ref<const std::string&>();
    std::string_view rest;
    auto scheme = scheme_of(text, rest);
    if (!scheme) return std::nullopt;
    const auto path_start = rest.find('/');
    const auto parts = split_host_port(rest.substr(0, path_start));
    if (!parts || !all_of(parts->host, glob_host_char)) return std::nullopt;
    if (parts->port && (parts->port->empty() || !all_of(*parts->port, glob_port_char))) return std::nullopt;

    // The host glob is lower-cased to meet the parser's lower-case host; scheme_of already
    // lower-cased the scheme.
    Pattern pattern{*scheme, GlobPattern::parse(ascii_lowercase(parts->host)), std::nullopt, std::nullopt};
    if (parts->port) pattern.port = GlobPattern::parse(*parts->port);
    if (path_start != std::string_view::npos) pattern.path = GlobPattern::parse(rest.substr(path_start));
    return pattern;
}

UrlScope::UrlScope(const ScopeValues& values) {
    for (const Json& value : values.allowed) {
        // An allowed value that cannot be read is skipped, so it admits nothing.
        if (auto pattern = parse_pattern(value)) allowed_.push_back(std::move(*pattern));
    }
    for (const Json& value : values.denied) {
        if (auto pattern = parse_pattern(value)) {
            denied_.push_back(std::move(*pattern));
        } else {
            deny_all_ = true;
        }
    }
}

bool UrlScope::matches(const Pattern& pattern, const Address& address) {
    if (pattern.scheme != address.scheme || !pattern.host.matches(address.host)) return false;
    if (pattern.port.has_value() != address.port.has_value()) return false;
    if (pattern.port && !pattern.port->matches(*address.port)) return false;
    return !pattern.path || pattern.path->matches(address.path, '/');
}

bool UrlScope::admits(std::string_view url) const {
    const auto parsed = Url::parse(url);
    return parsed && admits(*parsed);
}

bool UrlScope::admits(const Url& url) const {
    const auto address = Address::of(url);
    if (!address || (address->scheme != "http" && address->scheme != "https")) return false;
    const auto matched = [&](const Pattern& pattern) { return matches(pattern, *address); };
    // Denial is checked first, so it wins over any allowance; with no allowed patterns nothing is
    // admitted.
    if (deny_all_ || std::any_of(denied_.begin(), denied_.end(), matched)) return false;
    return std::any_of(allowed_.begin(), allowed_.end(), matched);
}

}  // namespace bw
