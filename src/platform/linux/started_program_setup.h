#pragma once

#include <glib.h>

#include "lib/descriptor_limit.h"

namespace bw::platform {

// The GLib child setup of every program the host starts: runs in the child between fork and exec.
inline void prepare_started_program(gpointer) { restore_start_descriptor_limit(); }

}  // namespace bw::platform
