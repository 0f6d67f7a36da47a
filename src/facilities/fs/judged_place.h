#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"
#include "shell/path_scope.h"

// The file facility opens what a path leads to once, judges where that descriptor really is,
// and then works through it, so that a folder renamed between the folder scope's check and the
// work cannot send the work somewhere the scope never judged.
namespace bw::fs {

// A descriptor (O_PATH) at a place the folder scope admitted, or why there is none.
struct JudgedPlace {
    FileDescriptor fd{-1};
    // For an entry: its name in the folder open as `fd`, for the *at() call that works on it.
    std::string name;
    // When `fd` is not open: the system's errno, or 0 where the scope refused the place; and the
    // text the page gets.
    int error = 0;
    std::string failure;

    explicit operator bool() const { return fd.get() >= 0; }
};

// What `named`, the path that the scope admitted for the text `given`, leads to, every link
// followed.
JudgedPlace open_place(const PathScope& scope, std::string_view given, const std::filesystem::path& named);

// The folder that holds the last name of `named`, links on the way to it followed, when the
// scope admits the entry there (the folder's place joined with that name) for `use`. The entry
// itself may be anything, a link or nothing at all; the *at() call decides what happens to it.
JudgedPlace open_entry(const PathScope& scope, std::string_view given, const std::filesystem::path& named,
                       PathUse use);

// Whether the entry that `source` names may be moved into `destination`'s folder: anything but a
// link may, and a link only when its target, read from that folder, leads somewhere the scope
// admits. The link is read from the very folder the rename then works in, and judged where it
// would land, since a relative target means something else there.
bool may_land(const PathScope& scope, const JudgedPlace& source, const JudgedPlace& destination);

// A new descriptor on the very file or folder that the O_PATH descriptor `place` is open on,
// opened with `flags` (O_CLOEXEC added); -1 with errno set on failure.
int reopen(int place, int flags);

}  // namespace bw::fs
