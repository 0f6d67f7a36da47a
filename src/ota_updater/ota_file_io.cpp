#include "ota_updater/ota_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/file_descriptor.h"
#include "core/os_error.h"
#include "core/read_to_end.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {

namespace fs = std::filesystem;

namespace {

// The name as the system takes it; a NUL inside would silently cut it short there.
Result<const char*> system_name(const fs::path& path) {
    if (path.native().find('\0') != std::string::npos) return fail(std::string(texts::nul_in_path));
    return path.c_str();
}

}  // namespace

bool entry_exists(const fs::path& path) {
    const auto name = system_name(path);
    struct stat status {};
    return name && ::stat(*name, &status) == 0;
}

Result<std::string> read_whole_file(const fs::path& path) {
    const auto name = system_name(path);
    if (!name) return name.error();
    FileDescriptor file(::open(*name, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fail(last_os_error_text());

    std::string bytes;
    try {
        // A failed size query only costs the single allocation.
        struct stat status {};
        if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            bytes.reserve(static_cast<std::size_t>(status.st_size));
        }
        if (auto read = read_to_end(file.get(), bytes); !read) return std::move(read).error();
    } catch (const std::bad_alloc&) {
        return fail(std::string(texts::out_of_memory));
    } catch (const std::length_error&) {
        return fail(std::string(texts::out_of_memory));
    }
    return bytes;
}

Result<void> write_whole_file(const fs::path& path, std::string_view bytes) {
    const auto name = system_name(path);
    if (!name) return name.error();
    FileDescriptor file(::open(*name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return fail(last_os_error_text());

    while (!bytes.empty()) {
        const ssize_t count = ::write(file.get(), bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(last_os_error_text());
        if (count == 0) return fail(std::string(texts::write_zero));
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return file.close();
}

}  // namespace bw::ota_updater
