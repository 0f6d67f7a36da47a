#include "lib/file_task_key.h"

#include <fcntl.h>
#include <libmount.h>
#include <poll.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/file_descriptor.h"

namespace bw {
namespace {

constexpr const char* mount_info = "/proc/self/mountinfo";

// The kernel's mount table, read again only once the kernel says it has changed: reading it costs
// tens of microseconds, and the page's file commands are keyed on the main thread.
class MountTable {
public:
    std::optional<std::uint64_t> mount_of(const std::filesystem::path& path) {
        std::lock_guard lock(mutex_);
        if (!table_ || changed()) read();
        if (!table_) return std::nullopt;
        // From the path up to the root, the first folder that is a mount point; without a cache of
        // resolved paths, the table compares names only. Of several mounts on one point, the last
        // hides the others.
        for (std::filesystem::path at = path;; at = at.parent_path()) {
            if (libmnt_fs* mount = mnt_table_find_target(table_.get(), at.c_str(), MNT_ITER_BACKWARD)) {
                return static_cast<std::uint64_t>(mnt_fs_get_id(mount));
            }
            if (at == at.parent_path()) return std::nullopt;
        }
    }

private:
    using Table = std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)>;

    // The kernel marks an open mount table with a priority event when a mount comes or goes. Without
    // the descriptor, every look counts as a change.
    bool changed() {
        pollfd watched{.fd = watch_.get(), .events = POLLPRI, .revents = 0};
        return watch_.get() < 0 || (::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLPRI | POLLERR)) != 0);
    }

    void read() {
        Table table(mnt_new_table(), mnt_unref_table);
        if (table && mnt_table_parse_file(table.get(), mount_info) != 0) table.reset();
        table_ = std::move(table);
    }

    std::mutex mutex_;
    // Opened before the first reading, so that no change after it goes unseen.
    const FileDescriptor watch_{::open(mount_info, O_RDONLY | O_CLOEXEC)};
    Table table_{nullptr, mnt_unref_table};
};

}  // namespace

std::optional<std::uint64_t> mount_of(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    // Never destroyed: file commands may still be keyed while the process exits.
    static MountTable* const table = new MountTable;
    return table->mount_of(std::filesystem::path(path).lexically_normal());
}

TaskKey file_task_key(const ipc::CommandCall& call) {
    const Json* args = std::get_if<Json>(&call.payload);
    if (args == nullptr || !args->is_object()) return 0;
    for (const char* key : {"path", "oldPath", "destPath"}) {
        const auto found = args->find(key);
        if (found == args->end() || !found->is_string()) continue;
        return mount_of(found->get_ref<const std::string&>()).value_or(0);
    }
    return 0;
}

}  // namespace bw
