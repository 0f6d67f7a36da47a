#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "core/os_error.h"
#include "core/result.h"

namespace bw {

// read(2) retried when a signal interrupts it; -1 with errno set on failure.
inline ssize_t read_some(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

// Reads `fd` to its end, appending to `bytes` (a std::string or a byte vector). Its capacity is
// the size expected: a buffer reserved at a file's size is filled in place, and once it is full
// a small read tells the end from a file that grew.
template <class ByteBuffer>
Result<void> read_to_end(int fd, ByteBuffer& bytes) {
    for (;;) {
        if (bytes.size() == bytes.capacity()) {
            std::array<typename ByteBuffer::value_type, 64> probe{};
            const ssize_t count = read_some(fd, probe.data(), probe.size());
            if (count < 0) return fail(last_os_error_text());
            if (count == 0) return success();
            bytes.insert(bytes.end(), probe.data(), probe.data() + count);
            continue;
        }
        const std::size_t used = bytes.size();
        bytes.resize(bytes.capacity());
        const ssize_t count = read_some(fd, bytes.data() + used, bytes.size() - used);
        const int error = errno;
        bytes.resize(used + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0) return fail(os_error_text(error));
        if (count == 0) return success();
    }
}

}  // namespace bw
