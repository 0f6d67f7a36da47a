#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace bw::bench {

// A TCP relay on 127.0.0.1 that stands for a network with a round trip of twice `one_way`: each
// byte reaches the other side `one_way` after it was sent, and a new connection's first bytes wait
// one round trip more, as they would behind the TCP handshake, which the relay's listening socket
// completes at once. Bandwidth is not limited.
class DelayingRelay {
public:
    DelayingRelay(std::uint16_t target_port, std::chrono::microseconds one_way)
        : target_port_(target_port), one_way_(one_way) {
        listener_ = listen_on_loopback(port_);
        acceptor_ = std::thread([this] { accept_connections(); });
    }

    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    ~DelayingRelay() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> pumps;
        {
            std::lock_guard lock(mutex_);
            for (const int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
            pumps.swap(pumps_);
        }
        for (auto& pump : pumps) pump.join();
        for (const int socket : sockets_) ::close(socket);
    }

    std::uint16_t port() const { return port_; }

private:
    using Clock = std::chrono::steady_clock;

    static int listen_on_loopback(std::uint16_t& port) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 128) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port = ntohs(address.sin_port);
        return listener;
    }

    int connect_to_target() const {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(target_port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket);
            return -1;
        }
        return socket;
    }

    void accept_connections() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int target = connect_to_target();
            std::lock_guard lock(mutex_);
            sockets_.push_back(client);
            if (target < 0) continue;
            sockets_.push_back(target);
            for (const int socket : {client, target}) {
                const int no_delay = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
            }
            pumps_.emplace_back([this, client, target] { pump(client, target, 2 * one_way_); });
            pumps_.emplace_back([this, client, target] { pump(target, client, std::chrono::microseconds(0)); });
        }
    }

    // Moves bytes from `from` to `to`, each `one_way_` after it arrived; the first ones also wait
    // `head_start`. Ends the writing side of `to` once `from` has ended and all is passed on.
    void pump(int from, int to, std::chrono::microseconds head_start) const {
        std::deque<std::pair<Clock::time_point, std::string>> in_flight;
        bool open = true;
        while (open || !in_flight.empty()) {
            timespec wait{};
            if (!in_flight.empty()) {
                const auto left = std::max(Clock::duration(0), in_flight.front().first - Clock::now());
                const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                wait = {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
            }
            pollfd readable{from, POLLIN, 0};
            if (open && ::ppoll(&readable, 1, in_flight.empty() ? nullptr : &wait, nullptr) > 0) {
                char buffer[65536];
                const ssize_t count = ::recv(from, buffer, sizeof buffer, 0);
                if (count <= 0) {
                    open = false;
                } else {
                    const auto due = std::max(Clock::now() + one_way_ + std::exchange(head_start, {}),
                                              in_flight.empty() ? Clock::time_point() : in_flight.back().first);
                    in_flight.emplace_back(due, std::string(buffer, static_cast<std::size_t>(count)));
                }
            } else if (!open) {
                std::this_thread::sleep_until(in_flight.front().first);
            }
            while (!in_flight.empty() && in_flight.front().first <= Clock::now()) {
                if (!send_all(to, in_flight.front().second)) return;
                in_flight.pop_front();
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    static bool send_all(int socket, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    std::uint16_t target_port_;
    std::chrono::microseconds one_way_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
};

}  // namespace bw::bench
