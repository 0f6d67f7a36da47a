#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

namespace bw {

// Readies the process's TLS layer once: the HTTP library's global state and our fixed cipher
// suites and key-exchange groups. Later calls find it installed and change nothing.
void install_tls_settings();

// Which authorities a client trusts for server certificates.
enum class TrustStore {
    // The list built into the program, and nothing of the system's.
    builtin_roots,
    // The operating system's store, so that roots the machine's owner added count too.
    system_store,
};

// Puts the fixed TLS settings on one transfer, for the origin server's connection and for an
// https proxy's alike: TLS 1.2 at least, our nine suites (three of TLS 1.3, six of TLS 1.2), our
// three groups, and full checks of the peer's certificate and name against `trust`.
// Every HTTP client of the host calls it on each of its handles.
void apply_tls_settings(CURL* handle, TrustStore trust);

// The same settings with the authorities in `roots` as the only ones trusted, whatever the
// handle's own certificate options say. Every TLS context of the transfer shares `roots`, which
// must outlive the transfer and not change while it runs. Transfers on one multi handle may
// share connections and TLS sessions, so they must trust one and the same store.
void apply_tls_settings(CURL* handle, X509_STORE* roots);

// The built-in root certificates, parsed once for the process and never freed: the store that
// TrustStore::builtin_roots gives every connection.
X509_STORE* builtin_root_store();

}  // namespace bw
