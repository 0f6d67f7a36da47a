/*
 * Serves the page's "fs" commands. handle looks the operation up in a fixed table and returns
 * false for an unknown one, leaving the call alone. For a known one it moves the call into a task
 * on the files lane and returns true at once. The task builds a folder scope from the grant
 * entries that admitted the call, and the command reads its arguments, runs the file operation and
 * settles the reply: a failure's text rejects it, and a result resolves it.
 */
#include "facilities/fs/fs_facility.h"

#include <map>

#include "app_context/app_context.h"
#include "facilities/fs/file_operations.h"
#include "ipc/args.h"
#include "lib/app_folders.h"
#include "lib/file_task_key.h"
#include "lib/task_runtime.h"
#include "shell/path_scope.h"

namespace bw {
namespace {

using ipc::CommandCall;

// A failure rejects with its message, and a success moves the JSON out into the reply.
void answer(const CommandCall& call, Result<Json> result) {
    if (!result) return call.reply.reject(result.error().message);
    call.reply.resolve(std::move(result).value());
}

// A void success resolves with null, so the page's promise settles with no value.
void answer(const CommandCall& call, const Result<void>& result) {
    if (!result) return call.reply.reject(result.error().message);
    call.reply.resolve(nullptr);
}

// A bad "path" argument rejects with the argument reader's own text before any file work starts.
void read_dir_command(const CommandCall& call, const PathScope& scope) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return call.reply.reject(path.error().message);
    answer(call, fs::list_folder(scope, *path));
}

void stat_command(const CommandCall& call, const PathScope& scope) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return call.reply.reject(path.error().message);
    answer(call, fs::file_status(scope, *path));
}

// The content goes back as raw bytes through resolve_bytes, not as JSON.
void read_file_command(const CommandCall& call, const PathScope& scope) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto content = fs::read_whole_file(scope, *path);
    if (!content) return call.reply.reject(content.error().message);
    call.reply.resolve_bytes(std::move(content).value());
}

void mkdir_command(const CommandCall& call, const PathScope& scope) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto options = ipc::arg_optional_object(call, "options");
    if (!options) return call.reply.reject(options.error().message);
    // Only an options object whose "recursive" field equals true turns recursion on; absent
    // options or an absent field give false.
    const bool recursive = options->has_value() && (*options)->value("recursive", false) == true;
    answer(call, fs::create_folder(scope, *path, recursive));
}

void rename_command(const CommandCall& call, const PathScope& scope) {
    auto from = ipc::arg_string(call, "oldPath");
    if (!from) return call.reply.reject(from.error().message);
    auto to = ipc::arg_string(call, "newPath");
    if (!to) return call.reply.reject(to.error().message);
    answer(call, fs::rename_path(scope, *from, *to));
}

// Resolves with the bare boolean. An error other than absence rejects instead of answering false.
void exists_command(const CommandCall& call, const PathScope& scope) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto found = fs::path_exists(scope, *path);
    if (!found) return call.reply.reject(found.error().message);
    call.reply.resolve(*found);
}

using Operation = void (*)(const CommandCall&, const PathScope&);

// The operations the page relies on. The grants admit further file operations (text reads,
// handles, watching, copying, removing, writing), but nothing calls them, so they stay unknown.
const std::map<std::string_view, Operation> operations = {
    {"read_dir", read_dir_command}, {"stat", stat_command},     {"read_file", read_file_command},
    {"mkdir", mkdir_command},       {"rename", rename_command}, {"exists", exists_command},
};

class FsFacility final : public Facility {
public:
    std::string_view name() const override { return "fs"; }

    // Only a pointer is kept, so the context must outlive every task spawned here, since each task
    // reads the grants through it.
    Result<void> initialise(const AppContext& context) override {
        context_ = &context;
        return success();
    }

    bool handle(std::string_view operation, CommandCall& call) override {
        const auto found = operations.find(operation);
        if (found == operations.end()) return false;
        // Resolving the scope's folders and the file work itself block; neither runs on the caller's thread.
        const TaskKey mount = file_task_key(call);
        spawn_task(TaskLane::files, mount, [run = found->second, context = context_, call = std::move(call)] {
            // Without a context nothing is in scope.
            if (context == nullptr) return run(call, PathScope(ScopeValues{}));
            // The scope is built anew on the worker for each call, from the "fs" grant entries
            // that let this call in.
            run(call, PathScope(context->grants.scopes_for("fs", call.grants), user_folder_variable,
                                host_own_places(*context)));
        });
        return true;
    }

private:
    // Stays null until initialise runs, and a task started before then works with nothing in
    // scope.
    const AppContext* context_ = nullptr;
};

}  // namespace

std::unique_ptr<Facility> make_fs_facility() { return std::make_unique<FsFacility>(); }

}  // namespace bw
