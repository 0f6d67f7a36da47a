#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_socket.h"

namespace bw::testing {

// A listening socket on 127.0.0.1 and the given or a free port that hands each connection it
// takes to `serve` on a thread of its own. When it goes it stops listening, shuts down every
// connection still open, waits for each `serve` to return and closes what they left open.
class LoopbackListener {
public:
    using Serve = std::function<void(int socket)>;

    // Throws when it cannot listen there.
    explicit LoopbackListener(Serve serve, std::uint16_t port = 0) : serve_(std::move(serve)) {
        listener_ = listen_on_loopback(128, port_, port);
        acceptor_ = std::thread([this] { accept_connections(); });
    }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    ~LoopbackListener() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            for (const int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
        for (const int socket : open_sockets_) ::close(socket);
    }

    std::uint16_t port() const { return port_; }

    // Closes a connection `serve` is done with; the others stay open until the listener goes.
    void close(int socket) {
        {
            std::lock_guard lock(mutex_);
            open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), socket));
        }
        ::shutdown(socket, SHUT_WR);
        ::close(socket);
    }

private:
    void accept_connections() {
        for (;;) {
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0) return;
            std::lock_guard lock(mutex_);
            open_sockets_.push_back(socket);
            connections_.emplace_back([this, socket] { serve_(socket); });
        }
    }

    Serve serve_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_sockets_;
    std::vector<std::thread> connections_;
};

}  // namespace bw::testing
