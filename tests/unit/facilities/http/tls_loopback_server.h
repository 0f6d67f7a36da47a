#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "self_signed_certificate.h"

namespace bw::testing {

// What the server agreed with the last client that completed a handshake.
struct Handshake {
    std::string version;
    std::string cipher;
    std::string group;
};

// The server's TLS limits; empty texts leave OpenSSL's defaults.
struct TlsServerSettings {
    int min_version = TLS1_2_VERSION;
    int max_version = TLS1_3_VERSION;
    std::string tls12_ciphers;
    std::string tls13_suites;
    std::string groups;
};

// An HTTPS server on 127.0.0.1 with a fresh self-signed certificate for that address. It
// answers every request "200 ok" and closes the connection.
class TlsLoopbackServer {
public:
    explicit TlsLoopbackServer(const TlsServerSettings& settings = {}) {
        // OpenSSL writes to its socket without MSG_NOSIGNAL; a client that hangs up early (as a
        // refusing one does) must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        context_.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX* context = context_.get();
        bool ok = SSL_CTX_use_certificate(context, certificate_.certificate()) == 1 &&
                  SSL_CTX_use_PrivateKey(context, certificate_.key()) == 1 &&
                  SSL_CTX_set_min_proto_version(context, settings.min_version) == 1 &&
                  SSL_CTX_set_max_proto_version(context, settings.max_version) == 1;
        if (!settings.tls12_ciphers.empty())
            ok = ok && SSL_CTX_set_cipher_list(context, settings.tls12_ciphers.c_str()) == 1;
        if (!settings.tls13_suites.empty())
            ok = ok && SSL_CTX_set_ciphersuites(context, settings.tls13_suites.c_str()) == 1;
        if (!settings.groups.empty()) ok = ok && SSL_CTX_set1_groups_list(context, settings.groups.c_str()) == 1;
        if (!ok) throw std::runtime_error("cannot set up the TLS server");

        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { serve(); });
    }

    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    ~TlsLoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
    }

    std::string url(const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + "/";
    }

    // The certificate in PEM form, for a client that is to trust it.
    std::string certificate_pem() const { return certificate_.pem(); }

    std::optional<Handshake> last_handshake() const {
        std::lock_guard lock(mutex_);
        return handshake_;
    }

private:
    void serve() {
        for (;;) {
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0) return;
            SSL* connection = SSL_new(context_.get());
            SSL_set_fd(connection, socket);
            if (SSL_accept(connection) == 1) {
                record(connection);
                std::string request;
                char buffer[4096];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const int count = SSL_read(connection, buffer, sizeof buffer);
                    if (count <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(count));
                }
                constexpr std::string_view answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(connection, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(connection);
            }
            SSL_free(connection);
            ::close(socket);
        }
    }

    void record(SSL* connection) {
        const int group = static_cast<int>(SSL_get_negotiated_group(connection));
        std::lock_guard lock(mutex_);
        handshake_ = Handshake{SSL_get_version(connection), SSL_get_cipher_name(connection),
                               group != 0 ? OBJ_nid2sn(group & ~TLSEXT_nid_unknown) : ""};
    }

    SelfSignedCertificate certificate_;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_{nullptr, SSL_CTX_free};
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::optional<Handshake> handshake_;
};

}  // namespace bw::testing
