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
        // Valid addresses as a browser reads them.
        {"http://b\u00FCcher.example/", true},
        {"http://%68ost.example/", true},
        {"http://a~b.example/", true},
        {"http:///path", true},           // the host is "path"
        {"http:host.example", true},      // the slashes may be left out
        {"http://0x7f.1/", true},         // 127.0.0.1
        {"http://host.example\\path", true},  // a backslash is a slash in http
        {"http://evil.example\\@good.example/", true},  // so the host here is evil.example
        // Not http or https, or not a valid address.
        {"ftp://host.example/file", false},
        {"file:///etc/passwd", false},
        {"localhost:5100/api", false},
        {"/api/products", false},
        {"", false},
        {"http://", false},
        {"http://host.example:65536/", false},
        {"http://host.example:80a/", false},
        {"http://host.example:1:2/", false},
        {"http://ho st.example/", false},
        {"http://host.example\r\nX-Injected: 1/", false},
        {"http://[::1/", false},
        {"http://[::1]x/", false},
        {"http://[fe80::1%25eth0]/", false},  // a zone identifier is no part of a URL
        {"http://xn--a.\u00DF/", false},
        {"http://1.2.3.256/", false},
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

// Patterns meet the parsed address, so no other spelling of a denied address gets through and
// no other spelling of an allowed one is refused.
TEST(UrlScope, AddressesAreJudgedInTheirParsedForm) {
    const UrlScope scope(ScopeValues{urls({"https://*.example.com/public/**", "http://10.0.0.1/**",
                                           "http://xn--bcher-kva.example/**"}),
                                     urls({"https://*.example.com/public/private/**", "https://evil.example.com"})});
    const UrlCase cases[] = {
        {"https://a.example.com/public/a", true},
        {"https://a.example.com/public/../private/a", false},
        {"https://a.example.com/public/%2e%2E/private/a", false},
        {"https://a.example.com/%70ublic/a", true},
        {"https://a.example.com/public/%70rivate/a", false},
        {"https://a.example.com/public/.%2E/public/private/a", false},
        {"https://a.example.com/public\\private\\a", false},
        {"https://a.example.com/public/a/./../../private/a", false},
        {"https://A.EXAMPLE.com/public/a", true},
        {"https://a.ex%41mple.com/public/a", true},
        {"https://evil.example.com/public/a", false},
        {"https://EVIL.example.com/public/a", false},
        {"https://evil.example%2Ecom/public/a", false},
        {"http://0xA.0.0.1/x", true},
        {"http://10.0.1/x", true},
        {"http://167772161/x", true},
        {"http://012.0.0.01/x", true},
        {"http://b\u00FCcher.example/x", true},
        {"http://B\u00DCCHER.example/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.admits(c.url), c.admitted) << c.url;
}

TEST(UrlScope, AnUnreadableDeniedValueDeniesEverything) {
    const UrlScope scope(ScopeValues{urls({"https://*"}), {Json{{"address", "https://x"}}}});
    EXPECT_FALSE(scope.admits("https://a.example.com/"));
}

}  // namespace
}  // namespace bw
