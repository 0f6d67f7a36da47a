#pragma once

#include <sys/types.h>

#include <string_view>

#include "core/result.h"

namespace bw {

inline constexpr std::string_view not_a_regular_file_text = "not a regular file";

// The size of a file opened with O_NONBLOCK, once it proved to be a regular file; from then on
// reads and writes wait as usual. A folder fails with the system's EISDIR text, and a FIFO,
// socket or device with "not a regular file", before anything waits on it.
Result<off_t> regular_file_size(int fd);

}  // namespace bw
