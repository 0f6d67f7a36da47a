#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The updater facility, initialised with the "updater" settings of the context.
std::unique_ptr<Facility> make_updater_facility();

}  // namespace bw
