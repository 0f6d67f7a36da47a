#include "facilities/updater/package_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <string>

#include "core/file_descriptor.h"
#include "core/open_beneath.h"
#include "core/os_error.h"
#include "core/replacement_file.h"

namespace bw {
namespace {

constexpr mode_t program_mode = 0755;

bool is_permission_error(int error) { return error == EACCES || error == EPERM || error == EROFS; }

Error install_failure(std::string_view reason) {
    return fail(fmt::format("the update cannot be installed: {}", reason));
}

// Fills the new file and makes it a whole, executable program on disk before it replaces the old.
Result<void> write_program(ReplacementFile& file, std::span<const std::uint8_t> package) {
    if (auto written = file.append({reinterpret_cast<const char*>(package.data()), package.size()}); !written) {
        return written;
    }
    if (::fchmod(file.fd(), program_mode) != 0 || ::fsync(file.fd()) != 0) return fail(last_os_error_text());
    return file.commit();
}

}  // namespace

Result<void> install_package(std::span<const std::uint8_t> package, const std::filesystem::path& program_file) {
    const std::filesystem::path folder = program_file.parent_path();
    FileDescriptor at(open_folder_itself(folder));
    if (at.get() < 0) return install_failure(last_os_error_text());
    // Beside the program, so that the rename stays within one file system; what an install cut
    // short left there goes first.
    const std::string prefix = "." + program_file.filename().string() + ".update-";
    remove_leftovers(at.get(), prefix);
    ReplacementFile file(std::move(at), program_file.filename().string(), prefix);
    if (const int error = file.create(); error != 0) {
        if (is_permission_error(error)) {
            return install_failure(fmt::format("the folder {} is not writable", folder.string()));
        }
        return install_failure(os_error_text(error));
    }
    if (auto written = write_program(file, package); !written) return install_failure(written.error().message);
    return success();
}

}  // namespace bw
