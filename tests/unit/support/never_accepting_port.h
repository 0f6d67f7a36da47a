#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "loopback_socket.h"

namespace bw::testing {

// A loopback port that never completes a connection, like an address where nothing answers: a
// listening socket whose queue of connections is full (one connection, never accepted, on a
// backlog of none), so that the system drops every further connection request unanswered.
class NeverAcceptingPort {
public:
    NeverAcceptingPort() {
        listener_ = listen_on_loopback(0, port_);
        const sockaddr_in address = loopback_address(port_);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot fill the queue");
        }
        // The filler's connection may still be on its way into the queue.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!queue_full()) {
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("the queue never filled");
            std::this_thread::yield();
        }
    }
    ~NeverAcceptingPort() {
        ::close(filler_);
        ::close(listener_);
    }
    NeverAcceptingPort(const NeverAcceptingPort&) = delete;
    NeverAcceptingPort& operator=(const NeverAcceptingPort&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // For a listening socket the system reports the queue's length and its bound in these fields.
    bool queue_full() const {
        tcp_info info{};
        socklen_t length = sizeof info;
        return ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    }

    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace bw::testing
