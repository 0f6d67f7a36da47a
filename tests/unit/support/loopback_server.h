#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_listener.h"

namespace bw::testing {

// One request as the server read it.
struct ServedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const {
        const auto same = [&](const auto& header) {
            return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
        };
        const auto found = std::find_if(headers.begin(), headers.end(), same);
        return found == headers.end() ? std::nullopt : std::optional(found->second);
    }
};

// The answering side of one connection. An answer ends the connection unless it keeps it open for
// the next request; a body without a length simply runs until the handler returns.
class ServedConnection {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    explicit ServedConnection(int socket) : socket_(socket) {}

    // Keeps the connection open once the handler has returned and its thread has ended, so that
    // the test can answer it later from a thread of its own; the server closes it at its end.
    ServedConnection hold() {
        held_ = true;
        return *this;
    }
    bool held() const { return held_; }
    int socket() const { return socket_; }

    void respond(int status, std::string_view body, const Headers& headers = {}) {
        answer(status, body, headers, "Connection: close\r\n");
    }

    // The server then reads the next request from this connection.
    void respond_keeping_open(int status, std::string_view body, const Headers& headers = {}) {
        answer(status, body, headers, "");
        kept_open_ = true;
    }

    // How many requests this connection carried before the one being answered.
    int earlier_requests() const { return earlier_requests_; }

    // Whether the last answer kept the connection open; the next request is then counted.
    bool next_request() {
        if (!kept_open_) return false;
        kept_open_ = false;
        ++earlier_requests_;
        return true;
    }

    // A head without a length; the body is whatever write() sends until the connection ends.
    void begin_stream(int status) { write("HTTP/1.1 " + std::to_string(status) + " OK\r\nConnection: close\r\n\r\n"); }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

private:
    void answer(int status, std::string_view body, const Headers& headers, std::string_view connection) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n" + std::string(connection);
        for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        // In one write: a second small one would wait for the client's delayed acknowledgement.
        write(head + std::string(body));
    }

    int socket_;
    bool kept_open_ = false;
    int earlier_requests_ = 0;
    bool held_ = false;
};

// A tiny HTTP/1.1 server on 127.0.0.1 and a free port, a thread per connection. The handler runs
// on that thread; the server waits for every handler when it is destroyed, so a handler that
// waits for the test must be released first. A client may hold its whole answer while the
// handler is still returning, so state a handler shares with the test must outlive the handler
// (see wait_until_idle).
class LoopbackServer {
public:
    using Handler = std::function<void(const ServedRequest&, ServedConnection&)>;

    // On the given port, or on a free one; throws when it cannot listen there.
    explicit LoopbackServer(Handler handler, std::uint16_t port = 0)
        : handler_(std::move(handler)), listener_([this](int socket) { serve(socket); }, port) {}

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
    }
    std::uint16_t port() const { return listener_.port(); }

    // Returns once no handler is running, so that what the handlers use can then be replaced or
    // freed. Requests still to come are the caller's to rule out.
    void wait_until_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return running_ == 0; });
    }

private:
    void serve(int socket) {
        ServedConnection connection(socket);
        while (auto request = read_request(socket)) {
            {
                std::lock_guard lock(mutex_);
                ++running_;
            }
            handler_(*request, connection);
            {
                std::lock_guard lock(mutex_);
                if (--running_ == 0) idle_.notify_all();
            }
            // Left open, to be closed at the end.
            if (connection.held()) return;
            if (!connection.next_request()) break;
        }
        listener_.close(socket);
    }

    static std::optional<ServedRequest> read_request(int socket) {
        std::string received;
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            if (!receive(socket, received)) return std::nullopt;
            head_end = received.find("\r\n\r\n");
        }
        ServedRequest request;
        std::string_view head = std::string_view(received).substr(0, head_end);
        std::string_view request_line = head.substr(0, head.find("\r\n"));
        request.method = std::string(request_line.substr(0, request_line.find(' ')));
        request_line.remove_prefix(request.method.size() + 1);
        request.target = std::string(request_line.substr(0, request_line.find(' ')));
        for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
            const std::size_t colon = line.find(':');
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
            at = next;
        }
        const std::size_t length = std::stoul(request.header("Content-Length").value_or("0"));
        request.body = received.substr(head_end + 4);
        while (request.body.size() < length) {
            if (!receive(socket, request.body)) return std::nullopt;
        }
        return request;
    }

    static bool receive(int socket, std::string& into) {
        char buffer[65536];
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    Handler handler_;
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
    // Last: its connections end before what they use.
    LoopbackListener listener_;
};

}  // namespace bw::testing
