#pragma once

#include "core/result.h"
#include "shell/application.h"

namespace bw {

// The setup hook: the program cannot go on without the web-view window "main".
Result<void> on_setup(Application& application);

}  // namespace bw
