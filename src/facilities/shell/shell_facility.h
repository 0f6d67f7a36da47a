#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The shell facility "shell": opens a local folder in the desktop's file manager, when its
// `open` setting allows it.
std::unique_ptr<Facility> make_shell_facility();

}  // namespace bw
