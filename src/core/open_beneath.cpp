#include "core/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/file_descriptor.h"

namespace bw {
namespace {

// openat2 answers EAGAIN when a rename elsewhere raced with its walk; a few more tries settle it.
constexpr int max_tries = 8;

int failed_with(int error) {
    errno = error;
    return -1;
}

std::vector<std::string> names_of(const std::string& relative) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (end > start) names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// ENOSYS where the kernel lacks openat2; EPERM where a system-call filter refuses it (container
// and service sandboxes). An open that the system itself refuses fails the same way in the walk,
// which follows no link, so falling back never reaches more than openat2 would.
bool openat2_unavailable(int error) { return error == ENOSYS || error == EPERM; }

bool is_link(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<__u64>(flags | O_CLOEXEC);
    // openat2 refuses a mode that nothing would be created with.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < max_tries; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (openat2_unavailable(errno)) return open_beneath_without_links(folder_fd, relative, flags, mode);
        if (errno != EAGAIN && errno != EINTR) return -1;
    }
    return -1;
}

int open_beneath_without_links(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode) {
    const std::vector<std::string> names = names_of(relative.native());
    if (names.empty()) return failed_with(ENOENT);
    // Whether ".." stays below the folder depends on links this walk does not follow.
    if (std::find(names.begin(), names.end(), "..") != names.end()) return failed_with(EXDEV);

    FileDescriptor current(-1);
    const auto at = [&] { return current.get() >= 0 ? current.get() : folder_fd; };
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        FileDescriptor next(::openat(at(), names[index].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return -1;
        struct stat status {};
        if (::fstat(next.get(), &status) != 0) return -1;
        if (S_ISLNK(status.st_mode)) return failed_with(ELOOP);
        if (!S_ISDIR(status.st_mode)) return failed_with(ENOTDIR);
        current = std::move(next);
    }
    // A trailing separator asks for a folder, as it does of open(2).
    const int last_flags = flags | O_NOFOLLOW | O_CLOEXEC | (relative.native().ends_with('/') ? O_DIRECTORY : 0);
    FileDescriptor file(::openat(at(), names.back().c_str(), last_flags, mode));
    if (file.get() < 0) return -1;
    // Under O_PATH, O_NOFOLLOW opens a link as itself instead of failing.
    if (is_link(file.get())) return failed_with(ELOOP);
    return file.release();
}

int open_folder_itself(const std::filesystem::path& folder) {
    const FileDescriptor parent(::open(folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return -1;
    return ::openat(parent.get(), folder.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace bw
