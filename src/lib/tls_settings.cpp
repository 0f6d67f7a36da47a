#include "lib/tls_settings.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>

#include "lib/root_certificates.h"

namespace bw {
namespace {

constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* key_exchange_groups = "X25519:P-256:P-384";

// libcurl's groups option reaches only the origin server's connection; set on each TLS context
// that libcurl makes, the groups hold for an https proxy's connection too.
CURLcode limit_key_exchange_groups(CURL*, void* ssl_context, void*) {
    const bool limited = SSL_CTX_set1_groups_list(static_cast<SSL_CTX*>(ssl_context), key_exchange_groups) == 1;
    return limited ? CURLE_OK : CURLE_SSL_CIPHER;
}

// Verifies the peer of each TLS context against the shared `roots`, as the context's verification
// store: some libcurl versions fill the context's own store only after this callback, and would
// write into `roots` had it replaced that one. The context holds a reference of its own.
CURLcode verify_with_roots(CURL* handle, void* ssl_context, void* roots) {
    auto* context = static_cast<SSL_CTX*>(ssl_context);
    if (roots == nullptr || SSL_CTX_set1_verify_cert_store(context, static_cast<X509_STORE*>(roots)) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    // The chain checks libcurl puts on a store of its own.
    X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return limit_key_exchange_groups(handle, ssl_context, nullptr);
}

void apply_fixed_settings(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_TLS13_CIPHERS, tls13_suites);
    curl_easy_setopt(handle, CURLOPT_PROXY_TLS13_CIPHERS, tls13_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, tls12_suites);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_CIPHER_LIST, tls12_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
}

}  // namespace

void install_tls_settings() {
    static std::once_flag installed;
    std::call_once(installed, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

X509_STORE* builtin_root_store() {
    static X509_STORE* const store = [] {
        X509_STORE* roots = X509_STORE_new();
        if (roots == nullptr) return roots;
        for (std::string_view pem : builtin_root_certificates()) {
            BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
            X509* root = bio == nullptr ? nullptr : PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            if (root != nullptr) X509_STORE_add_cert(roots, root);
            X509_free(root);
            BIO_free(bio);
        }
        return roots;
    }();
    return store;
}

void apply_tls_settings(CURL* handle, TrustStore trust) {
    if (trust == TrustStore::builtin_roots) return apply_tls_settings(handle, builtin_root_store());
    apply_fixed_settings(handle);
    // The system's store is libcurl's default bundle and folder, left as they are.
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, limit_key_exchange_groups);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, nullptr);
}

void apply_tls_settings(CURL* handle, X509_STORE* roots) {
    apply_fixed_settings(handle);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, verify_with_roots);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, roots);
    // Nothing for libcurl to read, copy into each connection or parse for each TLS context: no
    // bundle, blob or folder of the system's or anyone's, for the origin or a proxy.
    for (const CURLoption source : {CURLOPT_CAINFO, CURLOPT_CAINFO_BLOB, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO,
                                    CURLOPT_PROXY_CAINFO_BLOB, CURLOPT_PROXY_CAPATH}) {
        curl_easy_setopt(handle, source, nullptr);
    }
}

}  // namespace bw
