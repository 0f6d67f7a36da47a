#include "ota_updater/ota_cache_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/os_error.h"
#include "lib/app_folders.h"
#include "ota_updater/ota_file_io.h"
#include "ota_updater/ota_texts.h"
#include "ota_updater/utf8.h"

namespace bw::ota_updater {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// 0 when `folder` exists afterwards, else the system's error code. A name that already exists
// counts as created when it is a folder, so that concurrent first calls both succeed.
int create_one_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0777) == 0) return 0;
    const int error = errno;
    if (error == EEXIST && is_folder(folder)) return 0;
    return error;
}

// Creates `folder` and its missing parents, outermost first.
int create_folder_with_parents(const fs::path& folder) {
    const int error = create_one_folder(folder);
    if (error != ENOENT) return error;
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return error;
    if (const int parent_error = create_folder_with_parents(parent); parent_error != 0) return parent_error;
    return create_one_folder(folder);
}

void log_cache_dir(const fs::path& folder) {
    // A missing or broken standard error loses the line, never the answer.
    const std::string line = texts::cache_dir_line(utf8_lossy(folder.native()));
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

ApplicationCacheLookup host_application_cache_lookup(const AppContext& app) {
    return [&app] { return application_cache_folder(app); };
}

std::optional<fs::path> ota_cache_folder_in(const std::optional<fs::path>& application_cache_folder) {
    if (!application_cache_folder) return std::nullopt;
    return *application_cache_folder / "ota";
}

Result<fs::path> prepare_ota_cache_folder(const std::optional<fs::path>& application_cache_folder) {
    const auto folder = ota_cache_folder_in(application_cache_folder);
    if (!folder) return fail(texts::resolve_failed(texts::unknown_path));
    if (const int error = create_folder_with_parents(*folder); error != 0) {
        return fail(texts::create_failed(os_error_text(error)));
    }
    // Every start asks for the folder: downloads that a killed or crashed run left unfinished go then.
    remove_unfinished_files(*folder);
    log_cache_dir(*folder);
    return *folder;
}

}  // namespace bw::ota_updater
