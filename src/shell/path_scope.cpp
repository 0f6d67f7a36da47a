#include "shell/path_scope.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/known_folders.h"

namespace bw {
namespace fs = std::filesystem;
namespace {

// As many links as the system itself follows before it reports a loop.
constexpr int max_link_hops = 40;

struct DanglingLink {
    fs::path link;
    fs::path rest;
};

// weakly_canonical leaves a link that points nowhere in place, but creating a file through it
// would land at its target, so the first such link is followed by hand.
Result<std::optional<DanglingLink>> first_dangling_link(const fs::path& resolved) {
    fs::path prefix;
    for (auto part = resolved.begin(); part != resolved.end(); ++part) {
        prefix /= *part;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(prefix, error);
        if (status.type() == fs::file_type::not_found) return std::optional<DanglingLink>{};
        if (error) return fail(error.message());
        if (fs::is_symlink(status)) {
            fs::path rest;
            for (auto next = std::next(part); next != resolved.end(); ++next) rest /= *next;
            return std::optional<DanglingLink>{DanglingLink{prefix, rest}};
        }
    }
    return std::optional<DanglingLink>{};
}

// Absolute from the current folder, "." and ".." removed lexically, no trailing separator: the
// path as named, its links left in place; nullopt when the current folder is unknown.
std::optional<fs::path> named_form(const fs::path& input) {
    std::error_code error;
    fs::path path = fs::absolute(input, error).lexically_normal();
    if (error) return std::nullopt;
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

// Where a path in its named form leads, every link on the way resolved; nullopt when that
// cannot be told (a loop of links, an unreadable folder).
std::optional<fs::path> resolved_location(fs::path path) {
    std::error_code error;
    for (int hop = 0; hop < max_link_hops; ++hop) {
        fs::path resolved = fs::weakly_canonical(path, error);
        if (error || resolved.empty()) return std::nullopt;
        auto dangling = first_dangling_link(resolved);
        if (!dangling) return std::nullopt;
        if (!dangling.value()) {
            if (!resolved.has_filename() && resolved != resolved.root_path()) resolved = resolved.parent_path();
            return resolved;
        }
        const fs::path target = fs::read_symlink(dangling.value()->link, error);
        if (error) return std::nullopt;
        // An absolute target replaces the link's folder; ".." in it is left to weakly_canonical,
        // which climbs from where the links before it lead.
        path = dangling.value()->link.parent_path() / target / dangling.value()->rest;
    }
    return std::nullopt;
}

// Whether `inner` is `outer` or lies below it, name by name.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

bool variable_char(char ch) { return (ch >= 'A' && ch <= 'Z') || ch == '_'; }

// "$NAME" or "$NAME/<glob>" with the folder taken literally, or an absolute glob.
std::optional<GlobPattern> resolve_pattern(const Json& value, const FolderVariables& folders) {
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) return std::nullopt;
    const std::string_view text = value["path"].get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    if (text.front() != '$') {
        if (text.front() != '/') return std::nullopt;
        return GlobPattern::parse(text);
    }

    const auto name_end = std::find_if_not(text.begin() + 1, text.end(), variable_char) - text.begin();
    const std::string_view name = text.substr(1, static_cast<std::size_t>(name_end) - 1);
    const std::string_view rest = text.substr(static_cast<std::size_t>(name_end));
    // "$HOME*" would reach the home folder's siblings.
    if (name.empty() || (!rest.empty() && rest.front() != '/')) return std::nullopt;
    const auto folder = folders(name);
    if (!folder || folder->empty()) return std::nullopt;
    const auto named = named_form(*folder);
    if (!named) return std::nullopt;
    const auto comparable = resolved_location(*named);
    if (!comparable) return std::nullopt;

    std::string base = comparable->string();
    if (rest.empty()) return GlobPattern::literal(base);
    if (base.ends_with('/')) base.pop_back();  // the root: "/" + "/**" would be "//**"
    return GlobPattern::literal(base).append(GlobPattern::parse(rest));
}

}  // namespace

std::optional<fs::path> user_folder_variable(std::string_view name) {
    using platform::KnownFolder;
    if (name == "HOME") return platform::known_folder(KnownFolder::Home);
    if (name == "DOCUMENT") return platform::known_folder(KnownFolder::Documents);
    if (name == "DOWNLOAD") return platform::known_folder(KnownFolder::Downloads);
    if (name == "DESKTOP") return platform::known_folder(KnownFolder::Desktop);
    if (name == "TEMP") return platform::known_folder(KnownFolder::Temp);
    return std::nullopt;
}

Error forbidden_path(std::string_view path) { return fail(fmt::format("forbidden path: {}", path)); }

PathScope::PathScope(const ScopeValues& values, const FolderVariables& folders,
                     const std::vector<fs::path>& reserved) {
    for (const Json& value : values.allowed) {
        if (auto pattern = resolve_pattern(value, folders)) allowed_.push_back(std::move(*pattern));
    }
    for (const Json& value : values.denied) {
        if (auto pattern = resolve_pattern(value, folders)) {
            denied_.push_back(std::move(*pattern));
        } else {
            deny_all_ = true;
        }
    }
    for (const fs::path& folder : reserved) {
        const auto named = named_form(folder);
        if (!named) continue;
        if (const auto location = resolved_location(*named)) reserved_.push_back(*location);
        reserved_.push_back(*named);
    }
}

Result<fs::path> PathScope::admit(std::string_view path, PathUse use) const {
    // Percent-encoded text stays as it is: "%2e%2e" names a file, it does not climb.
    if (path.empty() || path.find('\0') != std::string_view::npos) return forbidden_path(path);
    auto named = named_form(fs::path(path));
    if (!named) return forbidden_path(path);
    const auto location = resolved_location(*named);
    if (!location || touches_reserved(*named, use) || !admits_place(*location, use)) return forbidden_path(path);
    return std::move(*named);
}

bool PathScope::admits_place(const fs::path& place, PathUse use) const {
    if (touches_reserved(place, use)) return false;
    const std::string& text = place.native();
    const auto matched = [&](const GlobPattern& pattern) { return pattern.matches(text, '/'); };
    if (deny_all_ || std::any_of(denied_.begin(), denied_.end(), matched)) return false;
    return std::any_of(allowed_.begin(), allowed_.end(), matched);
}

bool PathScope::admits_link_target(const fs::path& folder, const fs::path& target) const {
    // Not made lexical first: ".." in a target climbs from wherever the links before it lead.
    const auto location = resolved_location(folder / target);
    return location && admits_place(*location);
}

bool PathScope::touches_reserved(const fs::path& path, PathUse use) const {
    return std::any_of(reserved_.begin(), reserved_.end(), [&](const fs::path& folder) {
        return lies_within(path, folder) || (use == PathUse::Move && lies_within(folder, path));
    });
}

}  // namespace bw
