#pragma once

#include <sys/types.h>

#include <filesystem>

namespace bw {

// Opens `relative` below the folder open as `folder_fd`, like openat(2) with `flags` and `mode`,
// except that the walk never leaves that folder: a link that stays below it is followed, one
// that leads out (or an absolute link, or "..") fails with EXDEV, and the kernel's magic links
// (/proc/<pid>/fd/…) fail with ELOOP. Where the system has no openat2(2), or a system-call
// filter refuses it, every link on the way fails with ELOOP instead. Returns the descriptor, or
// -1 with errno set.
int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode = 0);

// The walk used where openat2(2) is missing: one name at a time, none of them a link.
int open_beneath_without_links(int folder_fd, const std::filesystem::path& relative, int flags, mode_t mode = 0);

// The folder `folder` names, as an O_PATH descriptor: links on the way to it are followed, but
// not one in its own place, which a rename could have put there. Returns the descriptor, or -1
// with errno set (ENOTDIR for a link or anything else that is not a folder).
int open_folder_itself(const std::filesystem::path& folder);

}  // namespace bw
