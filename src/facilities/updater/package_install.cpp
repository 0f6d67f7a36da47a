#include "facilities/updater/package_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <string>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/write_all.h"

namespace bw {
namespace {

constexpr mode_t program_mode = 0755;

bool is_permission_error(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Fills the new file and makes it a whole, executable program on disk before it replaces the old.
Result<void> write_program(int fd, std::span<const std::uint8_t> package) {
    if (auto written = write_all(fd, {reinterpret_cast<const char*>(package.data()), package.size()}); !written) return written;
    if (::fchmod(fd, program_mode) != 0 || ::fsync(fd) != 0) return fail(last_os_error_text());
    return success();
}

}  // namespace

Result<void> install_package(std::span<const std::uint8_t> package, const std::filesystem::path& program_file) {
    const std::filesystem::path folder = program_file.parent_path();
    // Beside the program, so that the rename stays within one file system.
    std::string temporary = (folder / ("." + program_file.filename().string() + ".update-XXXXXX")).string();
    FileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        const int error = errno;
        if (is_permission_error(error)) {
            return fail(fmt::format("the update cannot be installed: the folder {} is not writable", folder.string()));
        }
        return fail(fmt::format("the update cannot be installed: {}", os_error_text(error)));
    }
    auto written = write_program(file.get(), package);
    if (written) written = file.close();
    if (written && ::rename(temporary.c_str(), program_file.c_str()) != 0) written = fail(last_os_error_text());
    if (!written) {
        ::unlink(temporary.c_str());
        return fail(fmt::format("the update cannot be installed: {}", written.error().message));
    }
    return success();
}

}  // namespace bw
