#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ipc/command_call.h"
#include "lib/task_runtime.h"

namespace bw {

// The mount an absolute path lies on (its id in the kernel's mount table), judged by the path's
// name against that table alone. Nothing on the path is touched, so the answer comes at once also
// when that mount has stalled; a link on the way is not followed, so a path through a link into
// another mount counts as the mount that holds the link. nullopt for a relative path, or when the
// table cannot be read.
std::optional<std::uint64_t> mount_of(std::string_view path);

// The key of a file command's task on the files lane: the mount of the path it works on (its
// `path`, `oldPath` or `destPath`), so that commands stuck on one mount leave the lane's other
// workers to the rest. The key 0 when it names no path that places it.
TaskKey file_task_key(const ipc::CommandCall& call);

}  // namespace bw
