#include "facilities/fs/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "core/regular_file.h"
#include "facilities/fs/judged_place.h"

namespace bw::fs {
namespace {

Json milliseconds(const struct statx_timestamp& time) {
    return time.tv_sec * 1000 + static_cast<std::int64_t>(time.tv_nsec / 1'000'000);
}

// A timestamp the file system did not report is null rather than a made-up zero.
Json timestamp_if(const struct statx& info, unsigned mask, const struct statx_timestamp& time) {
    return (info.stx_mask & mask) != 0 ? milliseconds(time) : Json(nullptr);
}

// What the path leads to, admitted as named and then where it was opened.
Result<FileDescriptor> open_admitted(const PathScope& scope, std::string_view path) {
    auto named = scope.admit(path);
    if (!named) return std::move(named).error();
    JudgedPlace place = open_place(scope, path, *named);
    if (!place) return fail(std::move(place.failure));
    return std::move(place.fd);
}

bool is_folder(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder `named` made, and each missing one above it when `recursive`; each is made by its
// name in a folder whose place the scope judged.
Result<void> make_folder(const PathScope& scope, std::string_view given, const std::filesystem::path& named,
                         bool recursive) {
    JudgedPlace entry = open_entry(scope, given, named, PathUse::Reach);
    if (!entry && entry.error == ENOENT && recursive && named.parent_path() != named) {
        if (auto made = make_folder(scope, given, named.parent_path(), true); !made) return made;
        entry = open_entry(scope, given, named, PathUse::Reach);
    }
    if (!entry) return fail(std::move(entry.failure));
    if (::mkdirat(entry.fd.get(), entry.name.c_str(), 0777) == 0) return success();
    const int error = errno;
    // An existing folder counts as made when that is fine, which also covers another process
    // creating it at the same moment.
    if (error == EEXIST && recursive) {
        const JudgedPlace existing = open_place(scope, given, named);
        if (existing && is_folder(existing.fd.get())) return success();
    }
    return fail(os_error_text(error));
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

Result<Json> list_folder(const PathScope& scope, std::string_view path) {
    auto place = open_admitted(scope, path);
    if (!place) return std::move(place).error();
    FileDescriptor readable(reopen(place->get(), O_RDONLY | O_DIRECTORY));
    if (readable.get() < 0) return fail(last_os_error_text());
    const std::unique_ptr<DIR, FolderCloser> folder(::fdopendir(readable.get()));
    if (!folder) return fail(last_os_error_text());
    readable.release();

    Json entries = Json::array();
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(folder.get());
        if (item == nullptr) {
            if (errno != 0) return fail(last_os_error_text());
            return entries;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        unsigned type = item->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(folder.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // An item removed while the folder is read is simply no longer there.
                if (errno == ENOENT) continue;
                return fail(last_os_error_text());
            }
            type = IFTODT(info.st_mode);
        }
        entries.push_back({{"name", std::string(name)},
                           {"isFile", type == DT_REG},
                           {"isDirectory", type == DT_DIR},
                           {"isSymlink", type == DT_LNK}});
    }
}

Result<Json> file_status(const PathScope& scope, std::string_view path) {
    auto place = open_admitted(scope, path);
    if (!place) return std::move(place).error();
    struct statx info {};
    if (::statx(place->get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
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

Result<Bytes> read_whole_file(const PathScope& scope, std::string_view path) {
    auto place = open_admitted(scope, path);
    if (!place) return std::move(place).error();
    // Opened without waiting, so that a FIFO nobody writes to is refused instead of holding the call.
    const FileDescriptor file(reopen(place->get(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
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

Result<void> create_folder(const PathScope& scope, std::string_view path, bool recursive) {
    auto named = scope.admit(path);
    if (!named) return std::move(named).error();
    return make_folder(scope, path, *named, recursive);
}

Result<void> rename_path(const PathScope& scope, std::string_view from, std::string_view to) {
    auto from_named = scope.admit(from, PathUse::Move);
    if (!from_named) return std::move(from_named).error();
    auto to_named = scope.admit(to, PathUse::Move);
    if (!to_named) return std::move(to_named).error();
    const JudgedPlace source = open_entry(scope, from, *from_named, PathUse::Move);
    if (!source) return fail(source.failure);
    const JudgedPlace target = open_entry(scope, to, *to_named, PathUse::Move);
    if (!target) return fail(target.failure);
    // The check by name saw the source as it was then; a link is judged again as it is now.
    if (!may_land(scope, source, target)) return forbidden_path(from);
    if (::renameat(source.fd.get(), source.name.c_str(), target.fd.get(), target.name.c_str()) != 0) {
        return fail(last_os_error_text());
    }
    return success();
}

Result<bool> path_exists(const PathScope& scope, std::string_view path) {
    auto named = scope.admit(path);
    if (!named) return std::move(named).error();
    const JudgedPlace place = open_place(scope, path, *named);
    if (place) return true;
    if (place.error == ENOENT || place.error == ENOTDIR) return false;
    return fail(place.failure);
}

}  // namespace bw::fs
