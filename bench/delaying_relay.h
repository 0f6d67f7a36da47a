#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "loopback_relay.h"

namespace bw::bench {

// A TCP relay on 127.0.0.1 that stands for a network with a round trip of twice `one_way`: each
// byte reaches the other side `one_way` after it was sent, and a new connection's first bytes wait
// one round trip more, as they would behind the TCP handshake, which the relay's listening socket
// completes at once. Bandwidth is not limited.
class DelayingRelay {
public:
    DelayingRelay(std::uint16_t target_port, std::chrono::microseconds one_way)
        : one_way_(one_way), relay_(target_port, [this](int client, int target) {
              std::thread answers([this, client, target] { pump(target, client, {}); });
              pump(client, target, 2 * one_way_);
              answers.join();
          }) {}

    std::uint16_t port() const { return relay_.port(); }

private:
    using Clock = std::chrono::steady_clock;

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

    std::chrono::microseconds one_way_;
    // Last: its connections end before what they use.
    LoopbackRelay relay_;
};

}  // namespace bw::bench
