/*
 * Judges places through O_PATH descriptors and the kernel's /proc/self/fd links. A path is opened
 * once, the kernel's current name for that descriptor is read back and given to the scope, and
 * later work goes through the descriptor or through a reopen of it. A refusal is a JudgedPlace
 * with fd -1 that carries either errno and the system's text, or error 0 and the forbidden-path
 * text.
 */
#include "facilities/fs/judged_place.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "core/os_error.h"

namespace bw::fs {
namespace {

// Reading this link names the object the descriptor is open on, and opening it reaches that very
// object.
std::string descriptor_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the descriptor is open, as the system names it: its folders' real names, wherever a
// rename has put them by now; nullopt when the system cannot say.
std::optional<std::filesystem::path> place_of(int fd) {
    // The buffer is one byte larger than PATH_MAX, so a result that fills it is treated as
    // possibly cut short and is refused rather than judged in part.
    std::array<char, PATH_MAX + 1> place{};
    const ssize_t length = ::readlink(descriptor_link(fd).c_str(), place.data(), place.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= place.size()) return std::nullopt;
    return std::filesystem::path(std::string(place.data(), static_cast<std::size_t>(length)));
}

JudgedPlace opened(FileDescriptor fd, std::string name = {}) {
    JudgedPlace place;
    place.fd = std::move(fd);
    place.name = std::move(name);
    return place;
}

JudgedPlace refused(int error, std::string failure) {
    JudgedPlace place;
    place.error = error;
    place.failure = std::move(failure);
    return place;
}

JudgedPlace system_refused() {
    // errno is read first, before os_error_text can change it.
    const int error = errno;
    return refused(error, os_error_text(error));
}

JudgedPlace scope_refused(std::string_view given) { return refused(0, forbidden_path(given).message); }

}  // namespace

JudgedPlace open_place(const PathScope& scope, std::string_view given, const std::filesystem::path& named) {
    // O_PATH grants no read or write access and follows every link, so the descriptor sits on the
    // final target.
    FileDescriptor fd(::open(named.c_str(), O_PATH | O_CLOEXEC));
    if (fd.get() < 0) return system_refused();
    const auto place = place_of(fd.get());
    if (!place || !scope.admits_place(*place)) return scope_refused(given);
    return opened(std::move(fd));
}

JudgedPlace open_entry(const PathScope& scope, std::string_view given, const std::filesystem::path& named,
                       PathUse use) {
    // The root has no name in a folder: it is its own entry.
    const bool root = !named.has_filename();
    // Only the folder is opened. For "/a/b/link", "/a/b" is opened and "link" is kept untouched
    // for the *at() call.
    FileDescriptor folder(::open((root ? named : named.parent_path()).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return system_refused();
    const auto place = place_of(folder.get());
    if (!place) return scope_refused(given);
    // "." lets the *at() call act on the root folder itself.
    const std::string name = root ? "." : named.filename().native();
    if (!scope.admits_place(root ? *place : *place / name, use)) return scope_refused(given);
    return opened(std::move(folder), name);
}

bool may_land(const PathScope& scope, const JudgedPlace& source, const JudgedPlace& destination) {
    std::array<char, PATH_MAX + 1> target{};
    const ssize_t length = ::readlinkat(source.fd.get(), source.name.c_str(), target.data(), target.size());
    // Not a link; or nothing there, which the rename itself then reports.
    if (length < 0) return errno == EINVAL || errno == ENOENT;
    // A target that fills the buffer may be truncated, so it is refused.
    if (static_cast<std::size_t>(length) >= target.size()) return false;
    const auto landing = place_of(destination.fd.get());
    return landing &&
           scope.admits_link_target(*landing, std::string(target.data(), static_cast<std::size_t>(length)));
}

// The new descriptor has real access to the same object, not to whatever now sits at its path.
int reopen(int place, int flags) { return ::open(descriptor_link(place).c_str(), flags | O_CLOEXEC); }

}  // namespace bw::fs
