#pragma once

#include <curl/curl.h>

namespace bw {

// Readies the process's TLS layer once: the HTTP library's global state and our fixed cipher
// suites and key-exchange groups. Later calls find it installed and change nothing.
void install_tls_settings();

// Puts the fixed TLS settings on one transfer: TLS 1.2 at least, our nine suites (three of TLS 1.3,
// six of TLS 1.2), our three groups, and full checks of the server's certificate and name against
// the built-in root authorities alone.
// Every HTTP client of the host calls it on each of its handles.
void apply_tls_settings(CURL* handle);

}  // namespace bw
