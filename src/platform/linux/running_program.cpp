#include "platform/running_program.h"

#include <string>
#include <string_view>

#include "core/os_error.h"

namespace bw::platform {

Result<std::filesystem::path> running_program_file() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return fail(os_error_text(error.value()));
    // A program file already replaced by an update reads "<path> (deleted)".
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return std::filesystem::path(path);
}

}  // namespace bw::platform
