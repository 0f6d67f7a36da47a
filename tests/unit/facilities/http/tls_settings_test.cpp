#include "lib/tls_settings.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <string>

#include "../../support/temp_folder.h"
#include "lib/root_certificates.h"
#include "tls_loopback_server.h"

namespace bw {
namespace {

using testing::TlsLoopbackServer;
using testing::TlsServerSettings;

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The certificate alone as a store of trusted authorities.
std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store_holding(const std::string& pem) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    X509_STORE_add_cert(store.get(), certificate);
    X509_free(certificate);
    BIO_free(bio);
    return store;
}

// One request with the host's TLS settings, trusting the built-in roots or else the server's own
// certificate alone.
CURLcode fetch(const TlsLoopbackServer& server, bool trust_server, const std::string& host = "127.0.0.1") {
    install_tls_settings();
    CURL* handle = curl_easy_init();
    const std::string url = server.url(host);
    const auto trusted = store_holding(server.certificate_pem());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    if (trust_server) {
        apply_tls_settings(handle, trusted.get());
    } else {
        apply_tls_settings(handle, TrustStore::builtin_roots);
    }
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return result;
}

// The name OpenSSL looks a certificate up by in a certificate folder.
std::string hashed_name(unsigned long subject_hash) { return fmt::format("{:08x}.0", subject_hash); }

// One request through the server as an https proxy, with the host's TLS settings, trusting the
// built-in roots or else the proxy's own certificate alone.
CURLcode fetch_through_proxy(const TlsLoopbackServer& proxy, bool trust_proxy) {
    install_tls_settings();
    CURL* handle = curl_easy_init();
    const std::string proxy_url = proxy.url();
    const auto trusted = store_holding(proxy.certificate_pem());
    curl_easy_setopt(handle, CURLOPT_URL, "http://origin.invalid/");
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy_url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    if (trust_proxy) {
        apply_tls_settings(handle, trusted.get());
    } else {
        apply_tls_settings(handle, TrustStore::builtin_roots);
    }
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return result;
}

// One request trusting the server through a file or folder option (of the origin's connection or
// of the proxy's) set before the host's settings, if any, or after them.
CURLcode fetch_trusting(const TlsLoopbackServer& server, CURLoption option, const std::string& value,
                        std::optional<TrustStore> our_settings, bool as_proxy = false, bool option_last = false) {
    install_tls_settings();
    CURL* handle = curl_easy_init();
    const std::string url = server.url("127.0.0.1");
    curl_easy_setopt(handle, CURLOPT_URL, as_proxy ? "http://origin.invalid/" : url.c_str());
    if (as_proxy) curl_easy_setopt(handle, CURLOPT_PROXY, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    if (!option_last) curl_easy_setopt(handle, option, value.c_str());
    if (our_settings) apply_tls_settings(handle, *our_settings);
    if (option_last) curl_easy_setopt(handle, option, value.c_str());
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

// Trust that a handle had before the host's settings, the way the system's bundle or certificate
// folder would give it: gone with the built-in roots alone, kept with the system's store.
TEST(TlsSettings, TrustsTheSystemsCertificateFileAndFolderOnlyWithTheSystemStore) {
    TlsLoopbackServer server;
    test::TempFolder folder;
    const std::string certificate = server.certificate_pem();
    const auto file = folder.write("bundle.pem", certificate);
    BIO* bio = BIO_new_mem_buf(certificate.data(), static_cast<int>(certificate.size()));
    X509* parsed = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    folder.write(hashed_name(X509_subject_name_hash(parsed)), certificate);
    X509_free(parsed);
    BIO_free(bio);

    const struct {
        const char* name;
        CURLoption option;
        std::string value;
        bool as_proxy;
    } sources[] = {
        {"bundle file", CURLOPT_CAINFO, file.string(), false},
        {"certificate folder", CURLOPT_CAPATH, folder.path().string(), false},
        {"proxy's bundle file", CURLOPT_PROXY_CAINFO, file.string(), true},
        {"proxy's certificate folder", CURLOPT_PROXY_CAPATH, folder.path().string(), true},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.name);
        const CURLcode refused = c.as_proxy ? CURLE_SSL_CACERT : CURLE_PEER_FAILED_VERIFICATION;
        EXPECT_EQ(fetch_trusting(server, c.option, c.value, std::nullopt, c.as_proxy), CURLE_OK);
        EXPECT_EQ(fetch_trusting(server, c.option, c.value, TrustStore::builtin_roots, c.as_proxy), refused);
        EXPECT_EQ(fetch_trusting(server, c.option, c.value, TrustStore::system_store, c.as_proxy), CURLE_OK);
        // Set after the host's settings, the option adds nothing to the built-in roots, neither for
        // that request nor, through the store that every request shares, for a later one.
        EXPECT_EQ(fetch_trusting(server, c.option, c.value, TrustStore::builtin_roots, c.as_proxy, true), refused);
        EXPECT_EQ(c.as_proxy ? fetch_through_proxy(server, false) : fetch(server, false), refused);
    }
}

// The system's store is still checked: a certificate it does not hold is refused.
TEST(TlsSettings, TheSystemStoreRefusesAnUnknownCertificate) {
    TlsLoopbackServer server;
    install_tls_settings();
    CURL* handle = curl_easy_init();
    const std::string url = server.url();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    apply_tls_settings(handle, TrustStore::system_store);
    EXPECT_EQ(curl_easy_perform(handle), CURLE_PEER_FAILED_VERIFICATION);
    curl_easy_cleanup(handle);
}

// An https proxy's own connection is held to the same suites, groups, versions and roots as the
// origin's.
TEST(TlsSettings, AnHttpsProxysConnectionHasTheSameSettings) {
    struct Case {
        const char* name;
        TlsServerSettings proxy;
        bool trusted;
        CURLcode result;
        const char* cipher;
    };
    const Case cases[] = {
        {"defaults", {}, true, CURLE_OK, "TLS_AES_256_GCM_SHA384"},
        {"TLS 1.2 suite of ours",
         {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", "", ""},
         true,
         CURLE_OK,
         "ECDHE-ECDSA-AES128-GCM-SHA256"},
        {"not in the built-in roots", {}, false, CURLE_SSL_CACERT, ""},
        {"TLS 1.2 suite with CBC",
         {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256", "", ""},
         true,
         CURLE_SSL_CONNECT_ERROR,
         ""},
        {"TLS 1.3 suite not ours",
         {TLS1_3_VERSION, TLS1_3_VERSION, "", "TLS_AES_128_CCM_SHA256", ""},
         true,
         CURLE_SSL_CONNECT_ERROR,
         ""},
        {"group not ours", {TLS1_2_VERSION, TLS1_3_VERSION, "", "", "P-521"}, true, CURLE_SSL_CONNECT_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsLoopbackServer proxy(c.proxy);
        const CURLcode result = fetch_through_proxy(proxy, c.trusted);
        EXPECT_EQ(result, c.result) << curl_easy_strerror(result);
        if (result == CURLE_OK) {
            const auto handshake = proxy.last_handshake();
            ASSERT_TRUE(handshake);
            EXPECT_EQ(handshake->cipher, c.cipher);
            EXPECT_EQ(handshake->group, "X25519");
        }
    }
}

TEST(TlsSettings, BuiltInRootsAreSelfIssuedAuthorities) {
    const auto roots = builtin_root_certificates();
    EXPECT_GE(roots.size(), 100U);
    for (std::string_view pem : roots) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        ASSERT_NE(root, nullptr) << pem.substr(0, 80);
        EXPECT_EQ(X509_check_ca(root), 1) << pem.substr(0, 80);
        EXPECT_EQ(X509_check_issued(root, root), X509_V_OK) << pem.substr(0, 80);
        X509_free(root);
        BIO_free(bio);
    }
}

// The store that the connections share holds every built-in root, and nothing else.
TEST(TlsSettings, TheSharedStoreHoldsTheBuiltInRoots) {
    X509_STORE* store = builtin_root_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(builtin_root_store(), store);
    const auto roots = builtin_root_certificates();
    STACK_OF(X509_OBJECT)* held = X509_STORE_get0_objects(store);
    EXPECT_EQ(static_cast<std::size_t>(sk_X509_OBJECT_num(held)), roots.size());
    for (std::string_view pem : roots) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        X509_OBJECT* wanted = X509_OBJECT_new();
        X509_OBJECT_set1_X509(wanted, root);
        EXPECT_NE(X509_OBJECT_retrieve_match(held, wanted), nullptr) << pem.substr(0, 80);
        X509_OBJECT_free(wanted);
        X509_free(root);
        BIO_free(bio);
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
