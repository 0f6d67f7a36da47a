#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "ipc/json.h"

namespace bw {

enum class InstallMode { BasicUi, Quiet, Passive };

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of the two-line public-key file
    InstallMode install_mode = InstallMode::Passive;
};

// Reads the facility's settings object; every key must be present and well formed.
Result<UpdaterSettings> parse_updater_settings(const Json& settings);

}  // namespace bw
