#include "lib/tls_settings.h"

#include <openssl/ssl.h>

#include <mutex>
#include <string>

#include "lib/root_certificates.h"

namespace bw {
namespace {

constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* key_exchange_groups = "X25519:P-256:P-384";

const std::string& root_certificates_pem() {
    static const std::string pem = [] {
        std::string joined;
        for (std::string_view root : builtin_root_certificates()) joined += root;
        return joined;
    }();
    return pem;
}

// libcurl's groups option reaches only the origin server's connection; set on each TLS context
// that libcurl makes, the groups hold for an https proxy's connection too.
CURLcode limit_key_exchange_groups(CURL*, void* ssl_context, void*) {
    const bool limited = SSL_CTX_set1_groups_list(static_cast<SSL_CTX*>(ssl_context), key_exchange_groups) == 1;
    return limited ? CURLE_OK : CURLE_SSL_CIPHER;
}

}  // namespace

void install_tls_settings() {
    static std::once_flag installed;
    std::call_once(installed, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void apply_tls_settings(CURL* handle, TrustStore trust) {
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_TLS13_CIPHERS, tls13_suites);
    curl_easy_setopt(handle, CURLOPT_PROXY_TLS13_CIPHERS, tls13_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, tls12_suites);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_CIPHER_LIST, tls12_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, limit_key_exchange_groups);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // The system's store is libcurl's default bundle and folder, left as they are.
    if (trust == TrustStore::system_store) return;
    // Only the built-in authorities: the blob replaces the system's bundle, and no folder of the
    // system's is searched either.
    const std::string& roots = root_certificates_pem();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr);
}

}  // namespace bw
