#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_context/semver.h"
#include "core/result.h"
#include "ipc/json.h"

namespace bw {

// The release server's answer about the newest native version, reduced to one platform.
struct UpdateManifest {
    std::string version_text;
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // as given, once it parsed as RFC 3339
    std::string url;                      // of the package for the platform
    std::string signature;                // Base64 of the package's minisign signature file
    Json raw;
};

// Reads a manifest body. The package comes from the member `platform` of `platforms` when the
// manifest has that object, else from `url` and `signature` at the top level.
Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform);

}  // namespace bw
