#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context/glob_pattern.h"
#include "ipc/command_call.h"
#include "ipc/json.h"

namespace bw::ipc {

// One way in which one command is allowed.
struct GrantEntry {
    // Absent: only the page's own origin may call; otherwise a remote origin that the pattern matches.
    std::optional<GlobPattern> remote_origin;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    // A row of the command-scope table that applies to calls admitted through this entry.
    std::optional<std::uint64_t> scope_key;
};

}  // namespace bw::ipc

namespace bw {

// Scope values in the form of the facility that reads them ({"url": …} for HTTP, {"path": …} for files).
struct ScopeValues {
    std::vector<Json> allowed;
    std::vector<Json> denied;
};

using CommandGrants = std::map<std::string, std::vector<ipc::GrantEntry>, std::less<>>;

// Which facility commands the page may call, from where, and on which addresses and folders.
// Built once at start and never changed, so lookups need no lock and the entry pointers they hand
// out stay valid for the life of the process.
struct Grants {
    CommandGrants allowed_commands;  // by full name, "<facility>.<operation>"
    CommandGrants denied_commands;
    std::map<std::uint64_t, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues, std::less<>> facility_scopes;
    // Whether the grants also cover the application's own commands when called from its own origin.
    bool application_grants = false;

    // The entries that admit the call, in row order, or nullopt when the call is not allowed.
    std::optional<std::vector<const ipc::GrantEntry*>> resolve(std::string_view full_name,
                                                                const ipc::Caller& caller) const;

    // The values that apply to a call admitted through `entries`: the command-scope rows that the
    // entries name, then the facility's own row.
    ScopeValues scopes_for(std::string_view facility, std::span<const ipc::GrantEntry* const> entries) const;
};

// Generated at build time from config/permissions and config/capabilities.
Grants build_grants();

}  // namespace bw
