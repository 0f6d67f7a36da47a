/*
 * Reports a descriptor's size from fstat once it proves to be a regular file, then clears
 * O_NONBLOCK so that later reads and writes wait.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/os_error.h"

namespace bw {

Result<off_t> regular_file_size(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(last_os_error_text());
    if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
    if (!S_ISREG(status.st_mode)) return fail(std::string(not_a_regular_file_text));
    // Reading the flags first keeps every other status flag as it was when only O_NONBLOCK is
    // cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(last_os_error_text());
    return status.st_size;
}

}  // namespace bw
