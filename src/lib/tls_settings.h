#pragma once

#include <curl/curl.h>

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

}  // namespace bw
