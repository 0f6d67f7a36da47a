#include "lib/tls_settings.h"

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

}  // namespace

void install_tls_settings() {
    static std::once_flag installed;
    std::call_once(installed, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void apply_tls_settings(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_TLS13_CIPHERS, tls13_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, tls12_suites);
    curl_easy_setopt(handle, CURLOPT_SSL_EC_CURVES, key_exchange_groups);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the built-in authorities: the blob replaces the system's bundle, and no folder of the
    // system's is searched either.
    const std::string& roots = root_certificates_pem();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
}

}  // namespace bw
