#pragma once

#include <filesystem>

#include "core/result.h"
#include "ipc/json.h"

namespace bw::fs {

// The file facility's operations on paths that already passed the folder scope.
// Failures are the system's own texts ("<message> (os error <code>)").

// One entry per item of the folder, not recursive: {name, isFile, isDirectory, isSymlink}.
// Links are not followed, so a link reports isSymlink and neither of the other two.
Result<Json> list_folder(const std::filesystem::path& folder);

// The file-information record of the path, following links.
Result<Json> file_status(const std::filesystem::path& path);

Result<Bytes> read_whole_file(const std::filesystem::path& path);

// With `recursive`, missing parents are created and an existing folder is no failure.
Result<void> create_folder(const std::filesystem::path& folder, bool recursive);

// rename(2): never copies, so a move to another file system fails.
Result<void> rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the path names something, following links; a failure other than absence is an error
// so that a caller never takes an unreadable target for a free one.
Result<bool> path_exists(const std::filesystem::path& path);

}  // namespace bw::fs
