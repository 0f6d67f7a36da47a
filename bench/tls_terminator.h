#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "self_signed_certificate.h"

namespace bw::bench {

// An HTTPS front for a plain HTTP server on 127.0.0.1: it takes TLS connections with a fresh
// self-signed certificate for that address, and carries each one's bytes, decrypted, to a
// connection of its own to `target_port` and back, for as long as both ends keep them open.
class TlsTerminator {
public:
    explicit TlsTerminator(std::uint16_t target_port) : target_port_(target_port) {
        // OpenSSL writes without MSG_NOSIGNAL; a client that hangs up must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        context_.reset(SSL_CTX_new(TLS_server_method()));
        if (!context_ || SSL_CTX_use_certificate(context_.get(), certificate_.certificate()) != 1 ||
            SSL_CTX_use_PrivateKey(context_.get(), certificate_.key()) != 1) {
            throw std::runtime_error("cannot set up the TLS server");
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_connections(); });
    }

    TlsTerminator(const TlsTerminator&) = delete;
    TlsTerminator& operator=(const TlsTerminator&) = delete;

    ~TlsTerminator() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            for (const int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
        for (const int socket : sockets_) ::close(socket);
    }

    std::uint16_t port() const { return port_; }
    X509* certificate() const { return certificate_.certificate(); }

private:
    void accept_connections() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int target = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(target_port_);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool connected = ::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            std::lock_guard lock(mutex_);
            sockets_.insert(sockets_.end(), {client, target});
            if (!connected) continue;
            for (const int socket : {client, target}) {
                const int no_delay = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
            }
            connections_.emplace_back([this, client, target] { carry(client, target); });
        }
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
        ::shutdown(client, SHUT_WR);
    }

    std::uint16_t target_port_;
    testing::SelfSignedCertificate certificate_;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_{nullptr, SSL_CTX_free};
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> connections_;
};

}  // namespace bw::bench
