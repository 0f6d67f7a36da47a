// Memory held by OTA GETs that wait for an answer: a loopback server takes each connection and
// reads the request (for https, the client's first handshake message) but never answers. Prints
// the heap in use and the resident size per waiting call, for http and for https, and the heap
// that the built-in roots take once for the process.
#include <fmt/format.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipc/command_call.h"
#include "lib/descriptor_limit.h"
#include "lib/tls_settings.h"
#include "loopback_socket.h"
#include "ota_updater/ota_http_client.h"

namespace {

using namespace bw;
using Clock = std::chrono::steady_clock;

constexpr int waiting_calls = 200;
constexpr auto patience = std::chrono::seconds(60);

std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t resident_bytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error("the calls did not reach the server in time");
    return static_cast<int>(left);
}

// Takes connections on 127.0.0.1 and keeps them open without a word until it goes.
class SilentServer {
public:
    SilentServer() {
        listener_ = testing::listen_on_loopback(waiting_calls, port_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() {
        hang_up();
        ::close(listener_);
    }

    std::string url(std::string_view scheme) const { return fmt::format("{}://127.0.0.1:{}/", scheme, port_); }

    // Returns once `count` clients have connected and each has sent its first bytes.
    void wait_for_first_bytes(std::size_t count, Clock::time_point deadline) {
        while (connections_.size() < count) {
            pollfd listening{listener_, POLLIN, 0};
            if (::poll(&listening, 1, milliseconds_left(deadline)) > 0) {
                const int socket = ::accept(listener_, nullptr, nullptr);
                if (socket >= 0) connections_.push_back(socket);
            }
        }
        for (const int socket : connections_) {
            pollfd connection{socket, POLLIN, 0};
            while (::poll(&connection, 1, milliseconds_left(deadline)) == 0) {
            }
        }
    }

    // Ends every connection, which ends the calls waiting on them.
    void hang_up() {
        for (const int socket : connections_) ::close(socket);
        connections_.clear();
    }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> connections_;
};

// Counts the calls that have ended.
class Endings {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }

    void wait_for(int count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [&] { return ended_ >= count; })) {
            throw std::runtime_error("the calls did not end after the server hung up");
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
};

struct Held {
    double heap_kb;
    double resident_kb;
};

// Starts `count` GETs to a silent server, measures while they all wait, then ends them.
Held per_waiting_call(std::string_view scheme, int count) {
    SilentServer server;
    Endings endings;
    const ipc::Caller caller{"main", "main", "app://localhost", true, 1};
    const std::string url = server.url(scheme);
    const std::size_t heap_before = heap_in_use();
    const std::size_t resident_before = resident_bytes();
    for (int i = 0; i < count; ++i) {
        ota_updater::ota_http_get(url, caller, [&](Result<ota_updater::OtaHttpBody>) { endings.add(); });
    }
    server.wait_for_first_bytes(static_cast<std::size_t>(count), Clock::now() + patience);
    const double heap = static_cast<double>(heap_in_use()) - static_cast<double>(heap_before);
    const double resident = static_cast<double>(resident_bytes()) - static_cast<double>(resident_before);
    server.hang_up();
    endings.wait_for(count);
    return {heap / 1024.0 / count, resident / 1024.0 / count};
}

}  // namespace

int main() {
    raise_descriptor_limit();
    install_tls_settings();
    const std::size_t heap_before_roots = heap_in_use();
    builtin_root_store();
    fmt::print("built-in root store, built once: heap {:.1f} KB\n",
               (static_cast<double>(heap_in_use()) - static_cast<double>(heap_before_roots)) / 1024.0);
    for (const std::string_view scheme : {"http", "https"}) {
        // The first calls start the I/O thread and ready the TLS layer once for the process.
        per_waiting_call(scheme, 4);
        const Held held = per_waiting_call(scheme, waiting_calls);
        fmt::print("{} OTA GETs waiting over {}: heap {:.1f} KB per call, resident size {:.1f} KB per call\n",
                   waiting_calls, scheme, held.heap_kb, held.resident_kb);
    }
    return 0;
}
