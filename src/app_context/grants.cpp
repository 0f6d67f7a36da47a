/*
 * Decides whether a caller may run a command and which scope values then apply; resolve hands out
 * pointers into allowed_commands, and scopes_for takes those pointers to gather the scope rows
 * they name.
 */
#include "app_context/grants.h"

#include <algorithm>

namespace bw {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const GlobPattern& pattern) { return pattern.matches(label); });
}

bool origin_admitted(const ipc::GrantEntry& entry, const ipc::Caller& caller) {
    // A page-origin call never passes through an entry with a remote pattern, and a remote call
    // needs such a pattern that matches its origin.
    if (!entry.remote_origin) return caller.from_page_origin;
    return !caller.from_page_origin && entry.remote_origin->matches(caller.origin);
}

void append(std::vector<Json>& to, const std::vector<Json>& values) { to.insert(to.end(), values.begin(), values.end()); }

}  // namespace

std::optional<std::vector<const ipc::GrantEntry*>> Grants::resolve(std::string_view full_name,
                                                                   const ipc::Caller& caller) const {
    // A deny row for the name wins over any allow row.
    if (denied_commands.contains(full_name)) return std::nullopt;
    const auto row = allowed_commands.find(full_name);
    if (row == allowed_commands.end()) return std::nullopt;

    std::vector<const ipc::GrantEntry*> admitted;
    for (const ipc::GrantEntry& entry : row->second) {
        if (!origin_admitted(entry, caller)) continue;
        // Either list may admit the caller; patterns are matched without a separator.
        if (any_matches(entry.webviews, caller.webview_label) || any_matches(entry.windows, caller.window_label)) {
            admitted.push_back(&entry);
        }
    }
    if (admitted.empty()) return std::nullopt;
    return admitted;
}

ScopeValues Grants::scopes_for(std::string_view facility, std::span<const ipc::GrantEntry* const> entries) const {
    ScopeValues values;
    for (const ipc::GrantEntry* entry : entries) {
        if (!entry->scope_key) continue;
        const auto row = command_scopes.find(*entry->scope_key);
        if (row == command_scopes.end()) continue;
        append(values.allowed, row->second.allowed);
        append(values.denied, row->second.denied);
    }
    // Added whatever the entries, even when none of them names a scope.
    if (const auto row = facility_scopes.find(facility); row != facility_scopes.end()) {
        append(values.allowed, row->second.allowed);
        append(values.denied, row->second.denied);
    }
    return values;
}

}  // namespace bw
