#include "ota_updater/ota_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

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

// The OTA folder's temporary files, of downloads and saves alike.
constexpr std::string_view temporary_prefix = ".download-";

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
    FileDescriptor folder(open_folder_itself(path.folder));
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
    FileReplacement file(path);
    if (!bytes.empty()) {
        if (auto written = file.append(bytes); !written) return written;
    }
    return file.commit();
}

void remove_unfinished_files(const std::filesystem::path& ota_cache_folder) {
    const FileDescriptor folder(open_folder_itself(ota_cache_folder));
    if (folder.get() >= 0) remove_leftovers(folder.get(), temporary_prefix);
}

FileReplacement::FileReplacement(OtaPath path) : path_(std::move(path)) {}

void FileReplacement::discard() {
    if (replacement_) replacement_->discard();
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
    // that leads out of the folder is refused, and one that stays inside is replaced itself. The
    // new file takes the old one's permissions.
    std::optional<mode_t> kept_mode;
    const FileDescriptor existing(open_beneath(ota_folder->get(), path_.beneath, O_PATH));
    if (existing.get() >= 0) {
        struct stat status {};
        if (::fstat(existing.get(), &status) != 0) return fail(last_os_error_text());
        if (S_ISDIR(status.st_mode)) return fail(os_error_text(EISDIR));
        if (!S_ISREG(status.st_mode)) return fail(std::string(not_a_regular_file_text));
        kept_mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(open_failure_text(errno));
    }

    replacement_.emplace(std::move(folder), path_.beneath.filename().native(), std::string(temporary_prefix));
    if (const int error = replacement_->create(); error != 0) {
        replacement_.reset();
        return fail(os_error_text(error));
    }
    if (kept_mode && ::fchmod(replacement_->fd(), *kept_mode) != 0) {
        const int error = errno;
        replacement_.reset();
        return fail(os_error_text(error));
    }
    return success();
}

Result<void> FileReplacement::append(std::string_view bytes) {
    if (!replacement_) {
        if (auto created = create_temporary_file(); !created) return created;
    }
    return replacement_->append(bytes);
}

Result<void> FileReplacement::commit() {
    if (!replacement_) {
        if (auto created = create_temporary_file(); !created) return created;
    }
    return replacement_->commit();
}

}  // namespace bw::ota_updater
