#pragma once

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "loopback_relay.h"
#include "self_signed_certificate.h"

namespace bw::bench {

// An HTTPS front for a plain HTTP server on 127.0.0.1: it takes TLS connections with a fresh
// self-signed certificate for that address, and carries each one's bytes, decrypted, to a
// connection of its own to `target_port` and back, for as long as both ends keep them open.
class TlsTerminator {
public:
    explicit TlsTerminator(std::uint16_t target_port)
        : context_(make_context(certificate_)), relay_(target_port, [this](int client, int target) {
              carry(client, target);
          }) {}

    std::uint16_t port() const { return relay_.port(); }
    X509* certificate() const { return certificate_.certificate(); }

private:
    using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

    static Context make_context(const testing::SelfSignedCertificate& certificate) {
        // OpenSSL writes without MSG_NOSIGNAL; a client that hangs up must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        Context context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        if (!context || SSL_CTX_use_certificate(context.get(), certificate.certificate()) != 1 ||
            SSL_CTX_use_PrivateKey(context.get(), certificate.key()) != 1) {
            throw std::runtime_error("cannot set up the TLS server");
        }
        return context;
    }

    void carry(int client, int target) const {
        const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context_.get()), SSL_free);
        SSL_set_fd(tls.get(), client);
        if (SSL_accept(tls.get()) != 1) return;
        char buffer[65536];
        for (;;) {
            pollfd ends[] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
            if (SSL_pending(tls.get()) == 0 && ::poll(ends, 2, -1) <= 0) return;
            if (SSL_pending(tls.get()) > 0 || (ends[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const int count = SSL_read(tls.get(), buffer, sizeof buffer);
                if (count <= 0 || ::send(target, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL) != count) break;
            }
            if ((ends[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t count = ::recv(target, buffer, sizeof buffer, 0);
                if (count <= 0 || SSL_write(tls.get(), buffer, static_cast<int>(count)) != count) break;
            }
        }
        SSL_shutdown(tls.get());
        ::shutdown(target, SHUT_WR);
    }

    testing::SelfSignedCertificate certificate_;
    Context context_;
    // Last: its connections end before what they use.
    LoopbackRelay relay_;
};

}  // namespace bw::bench
