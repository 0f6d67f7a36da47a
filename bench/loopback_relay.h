#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "loopback_listener.h"

namespace bw::bench {

// A listener on 127.0.0.1 and a free port that, for each connection it takes, opens one of its
// own to `target_port` on 127.0.0.1 and hands both to `carry` on the connection's thread, with
// Nagle's delay off on both; both close when `carry` returns. When the relay goes it shuts the
// connections down and waits for each `carry` to return.
class LoopbackRelay {
public:
    using Carry = std::function<void(int client, int target)>;

    LoopbackRelay(std::uint16_t target_port, Carry carry)
        : target_port_(target_port), carry_(std::move(carry)), listener_([this](int client) { relay(client); }) {}

    std::uint16_t port() const { return listener_.port(); }

private:
    void relay(int client) {
        const int target = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = testing::loopback_address(target_port_);
        if (::connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            for (const int socket : {client, target}) {
                const int no_delay = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
            }
            carry_(client, target);
        }
        ::close(target);
        listener_.close(client);
    }

    std::uint16_t target_port_;
    Carry carry_;
    // Last: its connections end before what they use.
    testing::LoopbackListener listener_;
};

}  // namespace bw::bench
