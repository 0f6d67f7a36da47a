#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/semver.h"
#include "core/result.h"
#include "facilities/updater/update_manifest.h"

namespace bw {

// The key of the running platform under a manifest's `platforms`, e.g. "linux-x86_64".
std::string_view running_platform();

// Asks the endpoints in turn for the manifest; the first that answers decides, and when none
// does the last failure is the result. Null when the server has no update (status 204) or its
// version is not newer than `current`.
Result<std::optional<UpdateManifest>> check_for_update(const std::vector<std::string>& endpoints,
                                                       const SemanticVersion& current,
                                                       const std::string& user_agent);

}  // namespace bw
