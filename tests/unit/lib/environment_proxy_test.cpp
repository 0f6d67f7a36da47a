#include "lib/environment_proxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>

#include "lib/curl_handles.h"
#include "url/url.h"

namespace bw {
namespace {

constexpr long proxy_port = 3128;

// Notes the port of the address libcurl opens a socket for, and refuses the socket, so that
// nothing is connected to.
curl_socket_t note_port(void* seen, curlsocktype, curl_sockaddr* address) {
    const auto* ip = reinterpret_cast<const sockaddr*>(&address->addr);
    auto& port = *static_cast<long*>(seen);
    if (ip->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(ip)->sin_port);
    if (ip->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(ip)->sin6_port);
    return CURL_SOCKET_BAD;
}

struct SlistCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's own decision for a GET of `url` with a proxy and `bypass` as its no-proxy list:
// true when it would go to the server directly, nullopt when it tried neither. A direct
// connection is sent to a loopback address, so no name is looked up either.
std::optional<bool> libcurl_goes_direct(const std::string& bypass, const std::string& url) {
    const CurlEasyHandle handle(curl_easy_init());
    const std::unique_ptr<curl_slist, SlistCloser> anywhere_to_loopback(curl_slist_append(nullptr, "::127.0.0.1:9"));
    if (!handle || !anywhere_to_loopback) return std::nullopt;
    long port = 0;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_port);
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_NOPROXY, bypass.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_CONNECT_TO, anywhere_to_loopback.get());
    curl_easy_setopt(handle.get(), CURLOPT_OPENSOCKETFUNCTION, note_port);
    curl_easy_setopt(handle.get(), CURLOPT_OPENSOCKETDATA, &port);
    (void)curl_easy_perform(handle.get());
    if (port == 0) return std::nullopt;
    return port != proxy_port;
}

// libcurl decided whether to bypass the proxy for the HTTP facility and the updater until they
// chose their proxies themselves; on every pair of a grid of lists and hosts our rule must
// decide as the installed libcurl does.
TEST(EnvironmentProxy, MatchesTheBypassListAsLibcurlDoes) {
    const char* const lists[] = {
        "",
        "*",
        " *",
        "*,",
        "*, example.com",
        ",",
        "example.com",
        ".example.com",
        "EXAMPLE.COM.",
        "www.example.com",
        "*.example.com",
        "com",
        "xample.com",
        "localhost",
        "localhost.",
        ".localhost",
        "127.0.0.1",
        "127.0.0.2",
        "127.0.0.0/8",
        "127.0.0.1/32",
        "127.0.0.1/0",
        "0.0.0.0/0",
        "127.0.0.1/33",
        "127.0.0.1/x",
        "127.1",
        "1",
        "0.1",
        "0.0.1",
        ".0.0.1",
        "::1",
        "[::1]",
        "::1/128",
        "::/0",
        "0:0::1",
        "fe80::/10",
        "other.org,example.com",
        "other.org, example.com",
        "other.org example.com",
        "other.org\texample.com",
        " example.com ",
        "other.org,,localhost",
        "other.org;localhost",
    };
    const char* const hosts[] = {
        "example.com", "www.example.com", "badexample.com", "Example.com.", "localhost", "localhost.",
        "127.0.0.1",   "127.0.0.2",       "10.1.2.3",       "[::1]",        "[fe80::1]",
    };
    for (const char* host : hosts) {
        const auto url = Url::parse(std::string("http://") + host + ":8080/");
        ASSERT_TRUE(url && url->host());
        for (const char* list : lists) {
            SCOPED_TRACE("\"" + std::string(list) + "\" / " + *url->host());
            const auto direct = libcurl_goes_direct(list, url->href());
            ASSERT_TRUE(direct.has_value());
            EXPECT_EQ(bypasses_proxy(list, *url->host()), *direct);
        }
    }
    // The decisions are libcurl's own: it uses the proxy for a host on no list and for none.
    EXPECT_EQ(libcurl_goes_direct("", "http://example.com/"), false);
    EXPECT_EQ(libcurl_goes_direct("*", "http://example.com/"), true);
}

}  // namespace
}  // namespace bw
