#pragma once

#include "shell/application.h"

namespace bw {

// Registers the host facilities in their fixed order: HTTP, file, shell, updater, process,
// operating system.
void register_host_facilities(ShellBuilder& builder);

}  // namespace bw
