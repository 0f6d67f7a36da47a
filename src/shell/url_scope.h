#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/glob_pattern.h"
#include "app_context/grants.h"
#include "url/url.h"

namespace bw {

// The HTTP facility's address scope over {"url": <pattern>} values. A pattern reads
// "<scheme>://<host glob>[:<port glob>][<path glob>]": without a port it admits addresses that
// carry none (or the scheme's default), without a path it admits any path. Addresses are judged
// as a browser reads them, after parsing: "/a/../b" as "/b", "%62" as "b", "Ex%41mple.com" as
// "example.com", so no spelling of an address slips past a pattern that its parsed form meets.
class UrlScope {
public:
    explicit UrlScope(const ScopeValues& values);

    // Whether `url` is a valid http or https address that an allowed value admits and no denied
    // value does. Other schemes are the facility's own matter and are never admitted here.
    bool admits(std::string_view url) const;
    bool admits(const Url& url) const;

private:
    struct Pattern {
        std::string scheme;
        GlobPattern host;
        std::optional<GlobPattern> port;
        std::optional<GlobPattern> path;
    };
    struct Address;

    static std::optional<Pattern> parse_pattern(const Json& value);
    static bool matches(const Pattern& pattern, const Address& address);

    std::vector<Pattern> allowed_;
    std::vector<Pattern> denied_;
    // A denied value that cannot be read denies everything rather than nothing.
    bool deny_all_ = false;
};

}  // namespace bw
