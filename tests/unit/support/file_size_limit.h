#pragma once

#include <signal.h>
#include <sys/resource.h>

#include "lib/file_size_limit.h"

namespace bw::test {

// A file-size limit on this process for as long as the object lives, with SIGXFSZ handled as the
// host handles it; both are put back as they were afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &limit_before_);
        ::sigaction(SIGXFSZ, nullptr, &action_before_);
        fail_writes_past_the_file_size_limit();
        rlimit limited = limit_before_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &limit_before_);
        ::sigaction(SIGXFSZ, &action_before_, nullptr);
    }

private:
    rlimit limit_before_{};
    struct sigaction action_before_ {};
};

}  // namespace bw::test
