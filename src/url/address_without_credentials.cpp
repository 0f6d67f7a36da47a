#include "url/address_without_credentials.h"

#include <algorithm>

#include "core/ascii.h"
#include "url/url.h"

namespace bw {
namespace {

constexpr std::string_view tab_or_newline = "\t\n\r";

bool is_tab_or_newline(char c) { return tab_or_newline.find(c) != std::string_view::npos; }

struct Authority {
    std::size_t start = 0;
    std::size_t end = 0;
    // The text a URL parser would read for it: the address, or "http://" and the address when it
    // is read as an authority from its start.
    std::string reading;
};

// Where a URL parser finds the authority, read from the raw text so that the rest stays as
// received: after the scheme's colon and the slashes that follow it (any number of either kind
// for the schemes of the web, exactly "//" for others; tabs and line ends do not count), up to
// the first "/", "?" or "#" (or "\\" on the web).
Authority authority_of(std::string_view address) {
    const std::size_t colon = address.find(':');
    std::string scheme;
    for (const char c : address.substr(0, colon == std::string_view::npos ? 0 : colon)) {
        if (is_tab_or_newline(c)) continue;
        if (scheme.empty() && static_cast<unsigned char>(c) <= ' ') continue;
        scheme += ascii_lower(c);
    }
    const bool special = colon != std::string_view::npos && (Url::default_port(scheme).has_value() || scheme == "file");
    Authority authority{0, 0, "http://" + std::string(address)};
    if (colon != std::string_view::npos) {
        std::size_t start = colon + 1;
        int slashes = 0;
        for (; start < address.size(); ++start) {
            const char c = address[start];
            if (is_tab_or_newline(c)) continue;
            if (c != '/' && !(special && c == '\\')) break;
            if (!special && ++slashes > 2) break;
        }
        if (special || slashes == 2) authority = Authority{start, 0, std::string(address)};
    }
    const std::string_view ends = special ? "/\\?#" : "/?#";
    authority.end = std::min(address.find_first_of(ends, authority.start), address.size());
    return authority;
}

// Whether the part after the last ":" of `host_and_port` (outside brackets) is no port number.
bool has_odd_port(std::string_view host_and_port) {
    const std::size_t colon = host_and_port.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::size_t bracket = host_and_port.rfind(']');
    if (bracket != std::string_view::npos && bracket > colon) return false;
    const std::string_view port = host_and_port.substr(colon + 1);
    return port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string address_without_credentials(std::string_view address) {
    const Authority authority = authority_of(address);
    const std::size_t last_at = address.rfind('@');
    if (last_at == std::string_view::npos || last_at < authority.start) return std::string(address);
    const std::string_view inside = address.substr(authority.start, authority.end - authority.start);
    const std::size_t userinfo_end = inside.rfind('@');
    const std::string_view host_and_port = inside.substr(userinfo_end == std::string_view::npos ? 0 : userinfo_end + 1);
    // Read as the parser reads it, unless that reading cannot be what was meant.
    const bool as_parsed = !has_odd_port(host_and_port) && Url::parse(authority.reading).has_value();
    std::size_t cut = last_at;
    if (as_parsed) {
        if (userinfo_end == std::string_view::npos) return std::string(address);
        cut = authority.start + userinfo_end;
    }
    return std::string(address.substr(0, authority.start)) + std::string(address.substr(cut + 1));
}

}  // namespace bw
