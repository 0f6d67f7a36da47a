#pragma once

#include <string_view>

#include "core/result.h"
#include "ipc/json.h"
#include "shell/path_scope.h"

namespace bw::fs {

// The file facility's operations on a path the page named. Each one has the folder scope admit
// the path, opens what the path leads to once, has the scope judge where that descriptor really
// is, and works through it, so that it acts on exactly what was judged. Refusals are
// "forbidden path: <path>"; other failures are the system's own texts ("<message> (os error
// <code>)").

// One entry per item of the folder, not recursive: {name, isFile, isDirectory, isSymlink}.
// Links are not followed, so a link reports isSymlink and neither of the other two.
Result<Json> list_folder(const PathScope& scope, std::string_view path);

// The file-information record of the path, following links.
Result<Json> file_status(const PathScope& scope, std::string_view path);

Result<Bytes> read_whole_file(const PathScope& scope, std::string_view path);

// With `recursive`, missing parents are created and an existing folder is no failure. A link in
// the last place is a name already taken, never a way to create its target.
Result<void> create_folder(const PathScope& scope, std::string_view path, bool recursive);

// rename(2) of the entries named, links themselves included: never copies, so a move to another
// file system fails. A link is moved only when its target, read from where it lands, leads
// somewhere the scope admits.
Result<void> rename_path(const PathScope& scope, std::string_view from, std::string_view to);

// Whether the path names something, following links; a failure other than absence is an error
// so that a caller never takes an unreadable target for a free one.
Result<bool> path_exists(const PathScope& scope, std::string_view path);

}  // namespace bw::fs
