#include "shell/url_scope.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

std::vector<Json> urls(std::initializer_list<const char*> patterns) {
    std::vector<Json> values;
    for (const char* pattern : patterns) values.push_back({{"url", pattern}});
    return values;
}

const ScopeValues program_scope{urls({"http://*:*", "https://*:*", "http://*", "https://*"}), {}};

struct UrlCase {
    const char* url;
    bool admitted;
};

TEST(UrlScope, TheProgramScopeAdmitsEveryHttpAddress) {
    const UrlCase cases[] = {
        {"http://localhost:5100/api/auth/login", true},
        {"http://127.0.0.1:5100/api/invoice-imports?page=1&size=20", true},
        {"https://stock.example.com/api/products/42", true},
        {"https://stock.example.com", true},
        {"HTTPS://Stock.Example.COM:8443/a#frag", true},
        {"http://[::1]:5100/", true},
        {"http://[::1]/", true},
        {"http://user:secret@host.example:80/", true},
        {"http://host.example:/x", true},
        {"https://host.example:443/x", true},
        {"http://my_host.internal:65535/", true},
        // Not http or https, or not a well-formed address.
        {"ftp://host.example/file", false},
        {"file:///etc/passwd", false},
        {"localhost:5100/api", false},
        {"/api/products", false},
        {"", false},
        {"http://", false},
        {"http:///path", false},
        {"http:host.example", false},
        {"http://host.example:65536/", false},
        {"http://host.example:80a/", false},
        {"http://host.example:1:2/", false},
        {"http://ho st.example/", false},
        {"http://host.example\r\nX-Injected: 1/", false},
        {"http://%68ost.example/", false},
        {"http://evil.example\\@good.example/", false},
        {"http://[::1/", false},
        {"http://[::1]x/", false},
    };
    const UrlScope scope(program_scope);
    for (const auto& c : cases) EXPECT_EQ(scope.admits(c.url), c.admitted) << c.url;
}

TEST(UrlScope, DeniedValuesWinAndNarrowPatternsStayNarrow) {
    const UrlScope scope(ScopeValues{urls({"https://*.example.com", "http://localhost:51?0/api/**"}),
                                     urls({"https://private.example.com"})});
    const UrlCase cases[] = {
        {"https://a.example.com/x", true},
        {"https://a.example.com:8443/x", false},  // no port in the pattern
        {"https://private.example.com/x", false},
        {"https://PRIVATE.example.com/x", false},
        {"https://example.com.evil.net/", false},
        {"http://localhost:5100/api/v1/items", true},
        {"http://localhost:5100/other", false},
        {"http://localhost:6100/api/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.admits(c.url), c.admitted) << c.url;
}

TEST(UrlScope, AnUnreadableDeniedValueDeniesEverything) {
    const UrlScope scope(ScopeValues{urls({"https://*"}), {Json{{"address", "https://x"}}}});
    EXPECT_FALSE(scope.admits("https://a.example.com/"));
}

}  // namespace
}  // namespace bw
