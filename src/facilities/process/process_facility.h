#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The process facility "process": `restart` starts the program again and ends this run;
// `exit` ends the application with the given code.
std::unique_ptr<Facility> make_process_facility();

}  // namespace bw
