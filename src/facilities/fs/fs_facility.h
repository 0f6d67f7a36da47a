#pragma once

#include <memory>

#include "shell/facility.h"

namespace bw {

// The file facility "fs": folder listing, file status, whole-file read, folder creation, rename
// and the existence test, each on paths inside the grants' folder scope only, and never in the
// OTA cache folder, which only the OTA commands reach.
std::unique_ptr<Facility> make_fs_facility();

}  // namespace bw
