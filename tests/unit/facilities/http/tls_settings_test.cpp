#include "lib/tls_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tls_loopback_server.h"

namespace bw {
namespace {

using testing::TlsLoopbackServer;
using testing::TlsServerSettings;

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One request with the host's TLS settings, trusting the server's own certificate when asked.
CURLcode fetch(const TlsLoopbackServer& server, bool trust_server, const std::string& host = "127.0.0.1") {
    install_tls_settings();
    CURL* handle = curl_easy_init();
    const std::string url = server.url(host);
    std::string certificate = server.certificate_pem();
    curl_blob trusted{certificate.data(), certificate.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    apply_tls_settings(handle);
    if (trust_server) curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &trusted);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return result;
}

TEST(TlsSettings, InstallingTwiceChangesNothing) {
    install_tls_settings();
    install_tls_settings();
    TlsLoopbackServer server;
    EXPECT_EQ(fetch(server, true), CURLE_OK);
}

TEST(TlsSettings, NegotiatesTls13WithOurFirstGroup) {
    TlsLoopbackServer server;
    ASSERT_EQ(fetch(server, true), CURLE_OK);
    const auto handshake = server.last_handshake();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->version, "TLSv1.3");
    EXPECT_EQ(handshake->cipher, "TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(handshake->group, "X25519");
}

// A server that can only speak what lies outside our suites, groups or versions is refused; one
// that offers a single member of our lists is accepted with it.
TEST(TlsSettings, OffersOnlyTheFixedSuitesGroupsAndVersions) {
    struct Case {
        const char* name;
        TlsServerSettings server;
        bool connects;
        const char* cipher;
    };
    const Case cases[] = {
        {"TLS 1.2 suite of ours",
         {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", "", ""},
         true,
         "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"TLS 1.3 suite of ours",
         {TLS1_3_VERSION, TLS1_3_VERSION, "", "TLS_CHACHA20_POLY1305_SHA256", ""},
         true,
         "TLS_CHACHA20_POLY1305_SHA256"},
        {"group of ours", {TLS1_3_VERSION, TLS1_3_VERSION, "", "", "P-384"}, true, "TLS_AES_256_GCM_SHA384"},
        {"TLS 1.2 suite without forward secrecy",
         {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256", "", ""},
         false,
         ""},
        {"TLS 1.2 suite with CBC", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256", "", ""}, false, ""},
        {"TLS 1.3 suite not ours", {TLS1_3_VERSION, TLS1_3_VERSION, "", "TLS_AES_128_CCM_SHA256", ""}, false, ""},
        {"group not ours", {TLS1_2_VERSION, TLS1_3_VERSION, "", "", "P-521"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsLoopbackServer server(c.server);
        const CURLcode result = fetch(server, true);
        if (c.connects) {
            ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
            EXPECT_EQ(server.last_handshake()->cipher, c.cipher);
        } else {
            EXPECT_EQ(result, CURLE_SSL_CONNECT_ERROR) << curl_easy_strerror(result);
        }
    }
}

TEST(TlsSettings, ChecksTheCertificateAndTheHostName) {
    TlsLoopbackServer server;
    EXPECT_EQ(fetch(server, false), CURLE_PEER_FAILED_VERIFICATION);
    // Trusted, but issued for 127.0.0.1 and not for this name.
    EXPECT_EQ(fetch(server, true, "localhost"), CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
}  // namespace bw
