#include "facilities/fs/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"

namespace bw::fs {
namespace {

Json milliseconds(const struct statx_timestamp& time) {
    return time.tv_sec * 1000 + static_cast<std::int64_t>(time.tv_nsec / 1'000'000);
}

// A timestamp the file system did not report is null rather than a made-up zero.
Json timestamp_if(const struct statx& info, unsigned mask, const struct statx_timestamp& time) {
    return (info.stx_mask & mask) != 0 ? milliseconds(time) : Json(nullptr);
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 0 once the folder exists, else mkdir's errno. An existing folder counts as made when that is
// fine, which also covers another process creating it at the same moment.
int make_folder(const std::filesystem::path& folder, bool existing_is_fine) {
    if (::mkdir(folder.c_str(), 0777) == 0) return 0;
    const int error = errno;
    return error == EEXIST && existing_is_fine && is_folder(folder) ? 0 : error;
}

}  // namespace

Result<Json> list_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error) return fail(os_error_text(error.value()));
    Json entries = Json::array();
    for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code type_error;
        const auto type = entry->symlink_status(type_error).type();
        // An item removed while the folder is read is simply no longer there.
        if (type_error == std::errc::no_such_file_or_directory) continue;
        if (type_error) return fail(os_error_text(type_error.value()));
        entries.push_back({{"name", entry->path().filename().string()},
                           {"isFile", type == std::filesystem::file_type::regular},
                           {"isDirectory", type == std::filesystem::file_type::directory},
                           {"isSymlink", type == std::filesystem::file_type::symlink}});
    }
    if (error) return fail(os_error_text(error.value()));
    return entries;
}

Result<Json> file_status(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return fail(last_os_error_text());
    }
    const mode_t mode = info.stx_mode;
    return Json{
        {"isFile", S_ISREG(mode)},
        {"isDirectory", S_ISDIR(mode)},
        {"isSymlink", S_ISLNK(mode)},
        {"size", info.stx_size},
        {"mtime", timestamp_if(info, STATX_MTIME, info.stx_mtime)},
        {"atime", timestamp_if(info, STATX_ATIME, info.stx_atime)},
        {"birthtime", timestamp_if(info, STATX_BTIME, info.stx_btime)},
        // As the platform's own notion: read-only when nobody may write it.
        {"readonly", (mode & 0222) == 0},
        {"fileAttributes", nullptr},
        {"dev", makedev(info.stx_dev_major, info.stx_dev_minor)},
        {"ino", info.stx_ino},
        {"mode", mode},
        {"nlink", info.stx_nlink},
        {"uid", info.stx_uid},
        {"gid", info.stx_gid},
        {"rdev", makedev(info.stx_rdev_major, info.stx_rdev_minor)},
        {"blksize", info.stx_blksize},
        {"blocks", info.stx_blocks},
    };
}

Result<Bytes> read_whole_file(const std::filesystem::path& path) {
    // Opened without waiting, so that a FIFO nobody writes to is refused instead of holding the call.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return fail(last_os_error_text());
    const auto size = regular_file_size(file.get());
    if (!size) return size.error();
    // Read straight into the answer, sized by the file's size; that size is only a hint, as the
    // file may grow or shrink while it is read.
    Bytes content;
    content.reserve(static_cast<std::size_t>(std::max<off_t>(*size, 0)));
    if (auto read = read_to_end(file.get(), content); !read) return std::move(read).error();
    return content;
}

Result<void> create_folder(const std::filesystem::path& folder, bool recursive) {
    int error = make_folder(folder, recursive);
    if (error == ENOENT && recursive) {
        const auto parent = folder.parent_path();
        if (!parent.empty() && parent != folder) {
            if (auto made = create_folder(parent, true); !made) return made;
            error = make_folder(folder, true);
        }
    }
    if (error != 0) return fail(os_error_text(error));
    return success();
}

Result<void> rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error_text());
    return success();
}

Result<bool> path_exists(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail(last_os_error_text());
}

}  // namespace bw::fs
