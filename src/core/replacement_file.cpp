#include "core/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/write_all.h"

namespace bw {
namespace {

constexpr std::string_view replaced_while_written = "the file being written was replaced before it was put in place";

// Names that other processes left behind are skipped, up to this many.
constexpr int max_name_attempts = 100;

// The replacements whose temporary file exists, for a normal close to remove.
struct Registry {
    std::mutex mutex;
    std::set<ReplacementFile*> live;
};

Registry& registry() {
    // Never destroyed: a worker may still finish a replacement while the process exits.
    static Registry* const instance = new Registry;
    return *instance;
}

// The process that made a temporary file, from the "<process id>-<number>" after its prefix.
std::optional<pid_t> maker_of(std::string_view rest) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc{} || pid <= 0 || end == rest.data() + rest.size() || *end != '-') return std::nullopt;
    const std::string_view number = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
    std::uint64_t ignored = 0;
    const auto [number_end, number_error] = std::from_chars(number.data(), number.data() + number.size(), ignored);
    if (number.empty() || number_error != std::errc{} || number_end != number.data() + number.size()) {
        return std::nullopt;
    }
    return pid;
}

// A process that exists but is not ours to signal still runs.
bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

ReplacementFile::ReplacementFile(FileDescriptor folder, std::string name, std::string prefix)
    : folder_(std::move(folder)), name_(std::move(name)), prefix_(std::move(prefix)) {}

ReplacementFile::~ReplacementFile() { discard(); }

int ReplacementFile::create(mode_t mode) {
    static std::atomic<std::uint64_t> last{0};
    for (int attempt = 0;; ++attempt) {
        std::string name = fmt::format("{}{}-{}", prefix_, ::getpid(), ++last);
        FileDescriptor file(
            ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.get() < 0 && errno == EEXIST && attempt < max_name_attempts) continue;
        if (file.get() < 0) return errno;
        file_ = std::move(file);
        const std::lock_guard lock(registry().mutex);
        temporary_name_ = std::move(name);
        registry().live.insert(this);
        return 0;
    }
}

Result<void> ReplacementFile::append(std::string_view bytes) { return write_all(file_.get(), bytes); }

Result<void> ReplacementFile::commit() {
    struct stat written {};
    if (::fstat(file_.get(), &written) != 0) {
        const int error = errno;
        discard();
        return fail(os_error_text(error));
    }
    if (auto closed = file_.close(); !closed) {
        discard();
        return closed;
    }
    std::string temporary;
    {
        const std::lock_guard lock(registry().mutex);
        temporary = std::exchange(temporary_name_, {});
        registry().live.erase(this);
    }
    // A normal close took it away meanwhile.
    if (temporary.empty()) return fail(os_error_text(ENOENT));
    // Only the file written takes the name's place: not one that a rename has put under the
    // temporary name since, which is left where it is.
    struct stat found {};
    if (::fstatat(folder_.get(), temporary.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(last_os_error_text());
    }
    if (found.st_dev != written.st_dev || found.st_ino != written.st_ino) {
        return fail(std::string(replaced_while_written));
    }
    if (::renameat(folder_.get(), temporary.c_str(), folder_.get(), name_.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder_.get(), temporary.c_str(), 0);
        return fail(os_error_text(error));
    }
    return success();
}

void ReplacementFile::discard() {
    if (file_.get() >= 0) (void)file_.close();
    std::string temporary;
    {
        const std::lock_guard lock(registry().mutex);
        temporary = std::exchange(temporary_name_, {});
        registry().live.erase(this);
    }
    if (!temporary.empty()) ::unlinkat(folder_.get(), temporary.c_str(), 0);
}

void remove_leftovers(int folder, std::string_view prefix) {
    FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.get() < 0) return;
    const std::unique_ptr<DIR, FolderCloser> listing(::fdopendir(readable.get()));
    if (!listing) return;
    readable.release();

    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        // This process's own are removed as their replacements end.
        const auto maker = maker_of(name.substr(prefix.size()));
        if (maker && *maker != ::getpid() && !runs(*maker)) leftovers.emplace_back(name);
    }
    for (const std::string& name : leftovers) ::unlinkat(folder, name.c_str(), 0);
}

void discard_unfinished_replacements() {
    const std::lock_guard lock(registry().mutex);
    for (ReplacementFile* replacement : registry().live) {
        ::unlinkat(replacement->folder_.get(), replacement->temporary_name_.c_str(), 0);
        replacement->temporary_name_.clear();
    }
    registry().live.clear();
}

}  // namespace bw
