#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app_context/glob_pattern.h"
#include "app_context/grants.h"
#include "core/result.h"

namespace bw {

// Where the folder behind a variable of a path pattern lies ("HOME" for "$HOME"), or nullopt.
using FolderVariables = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// The user's folders behind $HOME, $DOCUMENT, $DOWNLOAD, $DESKTOP and $TEMP.
std::optional<std::filesystem::path> user_folder_variable(std::string_view name);

// How an operation uses a path.
enum class PathUse {
    Reach,  // reads, lists, creates or tests what the path leads to
    Move,   // moves the entry the path names, or puts another in its place (a rename's two paths)
};

// "forbidden path: <path>", the refusal of a path the scope does not admit.
Error forbidden_path(std::string_view path);

// The file facility's folder scope over {"path": <pattern>} values. A pattern is a glob over
// absolute paths that may start with a folder variable: "$HOME" admits the folder itself,
// "$HOME/*" its direct entries, "$HOME/**" everything below it at any depth.
//
// Reserved places are the host's own (its folders and its program file): nothing in them is
// admitted, whatever the patterns, whether the path is in one as named or leads into one through
// a link; and a path that is moved may not hold one either, since moving a folder moves what is
// in it.
class PathScope {
public:
    explicit PathScope(const ScopeValues& values, const FolderVariables& folders = user_folder_variable,
                       const std::vector<std::filesystem::path>& reserved = {});

    // The path to work on when an allowed value admits the place it leads to, every link on the
    // way followed, and no denied value or reserved folder refuses it; else "forbidden path:
    // <path>". That path is the one named, made absolute with "." and ".." removed by name: a
    // link in it stays a link, so an operation acts on the link where the system would (a rename
    // moves the link, not its target). The place may change before the operation opens it, so
    // the operation judges again, with admits_place, where its descriptor really is.
    Result<std::filesystem::path> admit(std::string_view path, PathUse use = PathUse::Reach) const;

    // Whether the scope admits a place as the system names an open descriptor's: absolute, with
    // no link on the way, though its last name may be one (an entry that a rename moves).
    bool admits_place(const std::filesystem::path& place, PathUse use = PathUse::Reach) const;

    // Whether a link whose target is `target`, lying in the folder whose place is `folder` (as
    // the system names an open descriptor's), leads somewhere the scope admits: the target read
    // from there, as the system would follow it, every further link on the way followed too.
    bool admits_link_target(const std::filesystem::path& folder, const std::filesystem::path& target) const;

private:
    bool touches_reserved(const std::filesystem::path& path, PathUse use) const;

    std::vector<GlobPattern> allowed_;
    std::vector<GlobPattern> denied_;
    // A denied value that cannot be resolved denies everything rather than nothing.
    bool deny_all_ = false;
    // Each reserved folder as named and, where that can be told, as resolved.
    std::vector<std::filesystem::path> reserved_;
};

}  // namespace bw
