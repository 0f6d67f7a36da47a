#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/os_error.h"
#include "core/result.h"

namespace bw {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }

    int get() const { return fd_; }

    // Hands the descriptor over; nothing is closed here any more.
    int release() { return std::exchange(fd_, -1); }

    // Closes now, reporting what the system reports; after EINTR the descriptor is gone anyway.
    Result<void> close() {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) return fail(last_os_error_text());
        return success();
    }

private:
    int fd_;
};

}  // namespace bw
