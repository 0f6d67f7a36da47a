#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The operating-system facility "os": architecture, executable extension, family, locale, type,
// platform and version of the running system.
std::unique_ptr<Facility> make_os_facility();

}  // namespace bw
