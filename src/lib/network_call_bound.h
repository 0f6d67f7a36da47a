#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace bw {

// How many network calls one client may have waiting for an answer at once. Each holds a
// connection, and a process that runs out of descriptors fails wherever it next needs one (the
// toolkit ends the process then): so never more than an eighth of the descriptors the process
// may open, and never more than 256.
std::size_t network_call_bound();

// The refusal of a call past the bound.
std::string too_many_network_calls_text(std::size_t bound);

// Counts the calls of one client that wait for an answer, up to network_call_bound().
class NetworkCallCount {
public:
    // Holds one place in the count until it goes.
    class Place {
    public:
        explicit Place(std::atomic<std::size_t>& count) : count_(&count) {}
        Place(Place&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (count_ != nullptr) count_->fetch_sub(1);
        }

    private:
        std::atomic<std::size_t>* count_;
    };

    // A place, or nullopt when `bound` calls already wait.
    std::optional<Place> take(std::size_t bound);

private:
    std::atomic<std::size_t> count_{0};
};

}  // namespace bw
