#include "ota_updater/ota_path_rule.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {

namespace fs = std::filesystem;

namespace {

// The path's text made absolute, or nullopt when it is relative and the current folder unknown.
std::optional<std::string> absolute_text(std::string_view path, const std::optional<fs::path>& current_folder) {
    if (path.starts_with('/')) return std::string(path);
    if (!current_folder) return std::nullopt;
    return current_folder->native() + "/" + std::string(path);
}

// The components of an absolute path with "." dropped and ".." taking away the one before;
// a ".." at the root stays at the root.
std::vector<std::string> lexical_components(std::string_view absolute) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        const std::size_t end = std::min(absolute.find('/', start), absolute.size());
        const std::string_view name = absolute.substr(start, end - start);
        if (name == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!name.empty() && name != ".") {
            components.emplace_back(name);
        }
        start = end + 1;
    }
    return components;
}

// The names from `first` on, each after a "/" when `absolute`, else between them.
std::string join_components(const std::vector<std::string>& components, std::size_t first, bool absolute) {
    std::string path;
    for (std::size_t index = first; index < components.size(); ++index) {
        if (absolute || index > first) path += "/";
        path += components[index];
    }
    return path;
}

}  // namespace

Result<OtaPath> apply_ota_path_rule(std::string_view candidate, const std::optional<fs::path>& ota_cache_folder,
                                    const std::optional<fs::path>& current_folder) {
    if (!ota_cache_folder) return fail(texts::ota_folder_unknown(candidate));
    if (candidate.empty()) return fail(texts::outside_ota_folder(candidate));

    const auto reference_text = absolute_text(ota_cache_folder->native(), current_folder);
    const auto candidate_text = absolute_text(candidate, current_folder);
    if (!reference_text || !candidate_text) return fail(texts::outside_ota_folder(candidate));

    const auto reference = lexical_components(*reference_text);
    const auto components = lexical_components(*candidate_text);
    const bool inside = components.size() > reference.size() &&
                        std::equal(reference.begin(), reference.end(), components.begin());
    if (!inside) return fail(texts::outside_ota_folder(candidate));

    std::string beneath = join_components(components, reference.size(), false);
    // A trailing separator still asks for a folder, so it stays.
    if (candidate.ends_with('/')) beneath += "/";
    return OtaPath{join_components(reference, 0, true), std::move(beneath)};
}

Result<OtaPath> apply_ota_path_rule(std::string_view candidate, const ApplicationCacheLookup& lookup) {
    return apply_ota_path_rule(candidate, ota_cache_folder_in(lookup()), process_current_folder());
}

std::optional<fs::path> process_current_folder() {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error) return std::nullopt;
    return folder;
}

}  // namespace bw::ota_updater
