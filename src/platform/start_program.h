#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace bw::platform {

// Starts `program` without waiting for it. `arguments` are all it is given, the name it sees as
// its own first. It gets none of the host's descriptors beyond the standard three, and the
// descriptor limit the host was started with.
Result<void> start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace bw::platform
