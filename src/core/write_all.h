#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/os_error.h"
#include "core/result.h"

namespace bw {

inline constexpr std::string_view write_zero_text = "failed to write whole buffer";

// write(2) until every byte is taken, retried when a signal interrupts it. A write that takes
// nothing fails instead of looping for ever.
inline Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(last_os_error_text());
        if (count == 0) return fail(std::string(write_zero_text));
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return success();
}

}  // namespace bw
