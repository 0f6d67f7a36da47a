#include "ota_updater/ota_file_io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/file_descriptor.h"
#include "core/open_beneath.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"
#include "core/write_all.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {

namespace {

// Names that other processes left behind are skipped, up to this many.
constexpr int max_name_attempts = 100;

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

std::string open_failure_text(int error) {
    // openat2's answer for a walk that a link would take out of the folder.
    if (error == EXDEV) return std::string(texts::link_leaves_ota_folder);
    // open(2)'s answer for a FIFO that nobody reads, a socket, or a device without a driver.
    if (error == ENXIO) return std::string(not_a_regular_file_text);
    return os_error_text(error);
}

// The OTA cache folder of `path`. The application cache folder is found as the system resolves
// its path, but the OTA cache folder in it must be a folder, not a link that a rename put in its
// place.
Result<FileDescriptor> open_ota_folder(const OtaPath& path) {
    // A NUL would cut the name short at the system's interface.
    if (holds_nul(path.folder) || holds_nul(path.beneath)) return fail(std::string(texts::nul_in_path));
    const FileDescriptor parent(::open(path.folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return fail(last_os_error_text());
    FileDescriptor folder(
        ::openat(parent.get(), path.folder.filename().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return fail(last_os_error_text());
    return folder;
}

// The entry below the OTA cache folder, opened with `flags`; the walk is held inside the folder.
Result<FileDescriptor> open_inside(const OtaPath& path, int flags, mode_t mode = 0) {
    auto folder = open_ota_folder(path);
    if (!folder) return std::move(folder).error();
    FileDescriptor entry(open_beneath(folder->get(), path.beneath, flags, mode));
    if (entry.get() < 0) return fail(open_failure_text(errno));
    return entry;
}

// A name for a temporary file that no other call of this process picks, hidden from a listing;
// O_EXCL refuses one that another process left behind, and the next number is tried.
std::string temporary_file_name() {
    static std::atomic<std::uint64_t> last{0};
    return fmt::format(".download-{}-{}", ::getpid(), ++last);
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
    if (auto written = write_all(file->get(), bytes); !written) return written;
    return file->close();
}

FileReplacement::FileReplacement(OtaPath path) : path_(std::move(path)) {}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    file_.reset();
    if (!temporary_name_.empty()) ::unlinkat(folder_->get(), temporary_name_.c_str(), 0);
    temporary_name_.clear();
}

Result<void> FileReplacement::create_temporary_file() {
    // A trailing "/" asks for a folder, which a file cannot be.
    if (path_.beneath.native().ends_with('/')) return fail(os_error_text(EISDIR));
    auto ota_folder = open_ota_folder(path_);
    if (!ota_folder) return std::move(ota_folder).error();
    const std::filesystem::path parent = path_.beneath.parent_path();
    FileDescriptor folder(parent.empty() ? ::fcntl(ota_folder->get(), F_DUPFD_CLOEXEC, 0)
                                         : open_beneath(ota_folder->get(), parent, O_PATH | O_DIRECTORY));
    if (folder.get() < 0) return fail(open_failure_text(errno));

    // What the file would replace must be a file too, found as a write to it would find it: a link
    // that leads out of the folder is refused, and one that stays inside is replaced itself.
    const FileDescriptor existing(open_beneath(ota_folder->get(), path_.beneath, O_PATH));
    if (existing.get() >= 0) {
        struct stat status {};
        if (::fstat(existing.get(), &status) != 0) return fail(last_os_error_text());
        if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
        if (!S_ISREG(status.st_mode)) return fail(std::string(not_a_regular_file_text));
    } else if (errno != ENOENT) {
        return fail(open_failure_text(errno));
    }

    for (int attempt = 0;; ++attempt) {
        std::string name = temporary_file_name();
        FileDescriptor file(
            ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.get() < 0 && errno == EEXIST && attempt < max_name_attempts) continue;
        if (file.get() < 0) return fail(last_os_error_text());
        folder_ = std::move(folder);
        file_ = std::move(file);
        temporary_name_ = std::move(name);
        return success();
    }
}

Result<void> FileReplacement::append(std::string_view bytes) {
    if (!file_) {
        if (auto created = create_temporary_file(); !created) return created;
    }
    return write_all(file_->get(), bytes);
}

Result<void> FileReplacement::commit() {
    if (!file_) {
        if (auto created = create_temporary_file(); !created) return created;
    }
    if (auto closed = file_->close(); !closed) {
        discard();
        return closed;
    }
    const int folder = folder_->get();
    if (::renameat(folder, temporary_name_.c_str(), folder, path_.beneath.filename().c_str()) != 0) {
        const int error = errno;
        discard();
        return fail(os_error_text(error));
    }
    temporary_name_.clear();
    return success();
}

}  // namespace bw::ota_updater
