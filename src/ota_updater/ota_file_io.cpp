#include "ota_updater/ota_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/file_descriptor.h"
#include "core/open_beneath.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {

namespace {

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

std::string open_failure_text(int error) {
    // openat2's answer for a walk that a link would take out of the folder.
    if (error == EXDEV) return std::string(texts::link_leaves_ota_folder);
    // open(2)'s answer for a FIFO that nobody reads, a socket, or a device without a driver.
    if (error == ENXIO) return std::string(not_a_regular_file_text);
    return os_error_text(error);
}

// The entry below the OTA cache folder, opened with `flags`. The application cache folder is
// found as the system resolves its path, but the OTA cache folder in it must be a folder, not a
// link that a rename put in its place; what lies below it is held inside.
Result<FileDescriptor> open_inside(const OtaPath& path, int flags, mode_t mode = 0) {
    // A NUL would cut the name short at the system's interface.
    if (holds_nul(path.folder) || holds_nul(path.beneath)) return fail(std::string(texts::nul_in_path));
    const FileDescriptor parent(::open(path.folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return fail(last_os_error_text());
    const FileDescriptor folder(
        ::openat(parent.get(), path.folder.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return fail(last_os_error_text());
    FileDescriptor entry(open_beneath(folder.get(), path.beneath, flags, mode));
    if (entry.get() < 0) return fail(open_failure_text(errno));
    return entry;
}

}  // namespace

bool entry_exists(const OtaPath& path) {
    // O_PATH reads nothing and never waits, whatever the entry is.
    const auto entry = open_inside(path, O_PATH);
    struct stat status {};
    return entry && ::fstat(entry->get(), &status) == 0;
}

Result<std::string> read_whole_file(const OtaPath& path) {
    auto file = open_inside(path, O_RDONLY | O_NONBLOCK);
    if (!file) return std::move(file).error();
    const auto size = regular_file_size(file->get());
    if (!size) return size.error();

    std::string bytes;
    try {
        // A size of 0 may only mean that the system does not know it; the read tells.
        if (*size > 0) bytes.reserve(static_cast<std::size_t>(*size));
        if (auto read = read_to_end(file->get(), bytes); !read) return std::move(read).error();
    } catch (const std::bad_alloc&) {
        return fail(std::string(texts::out_of_memory));
    } catch (const std::length_error&) {
        return fail(std::string(texts::out_of_memory));
    }
    return bytes;
}

Result<void> write_whole_file(const OtaPath& path, std::string_view bytes) {
    // Truncated only once it proved to be a regular file.
    auto file = open_inside(path, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (!file) return std::move(file).error();
    if (const auto size = regular_file_size(file->get()); !size) return size.error();
    if (::ftruncate(file->get(), 0) != 0) return fail(last_os_error_text());

    while (!bytes.empty()) {
        const ssize_t count = ::write(file->get(), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(last_os_error_text());
        if (count == 0) return fail(std::string(texts::write_zero));
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return file->close();
}

}  // namespace bw::ota_updater
