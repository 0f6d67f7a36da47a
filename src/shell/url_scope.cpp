#include "shell/url_scope.h"

#include <algorithm>
#include <cctype>

namespace bw {
namespace {

bool is_alpha(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }
bool is_digit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }
bool is_hex(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    return out;
}

bool all_of(std::string_view text, bool (*allowed)(char)) { return std::all_of(text.begin(), text.end(), allowed); }

bool scheme_char(char ch) { return is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.'; }

// Letters, digits, "-", "." and "_" only: no percent-encoding or other characters that parsers
// disagree on, so the host checked is the host connected to.
bool host_char(char ch) { return is_alpha(ch) || is_digit(ch) || ch == '-' || ch == '.' || ch == '_'; }

bool ip_literal_char(char ch) { return is_hex(ch) || ch == ':' || ch == '.'; }

bool userinfo_char(char ch) {
    static constexpr std::string_view others = "-._~%!$&'()*+,;=:";
    return is_alpha(ch) || is_digit(ch) || others.find(ch) != std::string_view::npos;
}

bool glob_host_char(char ch) { return host_char(ch) || ch == '*' || ch == '?'; }
bool glob_port_char(char ch) { return is_digit(ch) || ch == '*' || ch == '?'; }

std::optional<std::string> scheme_of(std::string_view text, std::string_view& rest) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!all_of(scheme, scheme_char)) return std::nullopt;
    rest = text.substr(colon + 3);
    return lower(scheme);
}

struct HostPort {
    std::string_view host;
    std::optional<std::string_view> port;
};

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<HostPort> split_host_port(std::string_view text) {
    HostPort parts;
    std::string_view after;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = text.substr(0, close + 1);
        after = text.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
    } else {
        const auto colon = text.find(':');
        parts.host = text.substr(0, colon);
        if (colon != std::string_view::npos) after = text.substr(colon);
    }
    if (!after.empty()) parts.port = after.substr(1);
    if (parts.host.empty()) return std::nullopt;
    return parts;
}

std::optional<std::uint32_t> port_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !all_of(digits, is_digit)) return std::nullopt;
    std::uint32_t value = 0;
    for (const char ch : digits) value = value * 10 + static_cast<std::uint32_t>(ch - '0');
    if (value > 65535) return std::nullopt;
    return value;
}

std::uint32_t default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

}  // namespace

struct UrlScope::Address {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;  // absent when none is given or it is the scheme's default
    std::string path;

    static std::optional<Address> parse(std::string_view url) {
        if (std::any_of(url.begin(), url.end(), [](char ch) {
                const auto byte = static_cast<unsigned char>(ch);
                return byte < 0x20 || byte == 0x7f;
            })) {
            return std::nullopt;
        }
        std::string_view rest;
        auto scheme = scheme_of(url, rest);
        if (!scheme) return std::nullopt;

        const auto authority_end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authority_end);
        const std::string_view tail = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            if (!all_of(authority.substr(0, at), userinfo_char)) return std::nullopt;
            authority = authority.substr(at + 1);
        }
        const auto parts = split_host_port(authority);
        if (!parts) return std::nullopt;
        const bool bracketed = parts->host.front() == '[';
        if (bracketed ? !all_of(parts->host.substr(1, parts->host.size() - 2), ip_literal_char)
                      : !all_of(parts->host, host_char)) {
            return std::nullopt;
        }

        Address address{*scheme, lower(parts->host), std::nullopt, "/"};
        if (parts->port && !parts->port->empty()) {
            const auto number = port_number(*parts->port);
            if (!number) return std::nullopt;
            if (*number != default_port(address.scheme)) address.port = std::to_string(*number);
        }
        const std::string_view path = tail.substr(0, tail.find_first_of("?#"));
        if (!path.empty()) address.path = std::string(path);
        return address;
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

    Pattern pattern{*scheme, GlobPattern::parse(lower(parts->host)), std::nullopt, std::nullopt};
    if (parts->port) pattern.port = GlobPattern::parse(*parts->port);
    if (path_start != std::string_view::npos) pattern.path = GlobPattern::parse(rest.substr(path_start));
    return pattern;
}

UrlScope::UrlScope(const ScopeValues& values) {
    for (const Json& value : values.allowed) {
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
    const auto address = Address::parse(url);
    if (!address || (address->scheme != "http" && address->scheme != "https")) return false;
    const auto matched = [&](const Pattern& pattern) { return matches(pattern, *address); };
    if (deny_all_ || std::any_of(denied_.begin(), denied_.end(), matched)) return false;
    return std::any_of(allowed_.begin(), allowed_.end(), matched);
}

}  // namespace bw
