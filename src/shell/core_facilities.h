#pragma once

#include <memory>
#include <vector>

#include "shell/facility.h"

namespace bw {

// The window shell's own facilities, registered before the host's: paths, events, windows, web
// views, the application, resources, images, menus, and the channel facility. The page calls
// none of their operations but closing a resource handle, so only that one is served.
std::vector<std::unique_ptr<Facility>> make_core_facilities();

}  // namespace bw
