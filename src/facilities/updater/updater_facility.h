#pragma once

#include <filesystem>
#include <memory>

#include "shell/facility.h"

namespace bw {

// The updater facility, initialised with the "updater" settings of the context. Its packages
// replace the running program's own file.
std::unique_ptr<Facility> make_updater_facility();

// The same, installing over `program_file` instead.
std::unique_ptr<Facility> make_updater_facility(std::filesystem::path program_file);

}  // namespace bw
