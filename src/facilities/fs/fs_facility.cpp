#include "facilities/fs/fs_facility.h"

#include <map>

#include "app_context/app_context.h"
#include "facilities/fs/file_operations.h"
#include "ipc/args.h"
#include "lib/task_runtime.h"
#include "shell/path_scope.h"

namespace bw {
namespace {

using ipc::CommandCall;

// The argument under `key`, decoded and admitted by the folder scope: the path to work on.
Result<std::filesystem::path> scoped_path_arg(const CommandCall& call, const PathScope& scope,
                                              std::string_view key) {
    auto text = ipc::arg_string(call, key);
    if (!text) return std::move(text).error();
    return scope.admit(*text);
}

void answer(const CommandCall& call, Result<Json> result) {
    if (!result) return call.reply.reject(result.error().message);
    call.reply.resolve(std::move(result).value());
}

void answer(const CommandCall& call, const Result<void>& result) {
    if (!result) return call.reply.reject(result.error().message);
    call.reply.resolve(nullptr);
}

void read_dir_command(const CommandCall& call, const PathScope& scope) {
    auto path = scoped_path_arg(call, scope, "path");
    if (!path) return call.reply.reject(path.error().message);
    answer(call, fs::list_folder(*path));
}

void stat_command(const CommandCall& call, const PathScope& scope) {
    auto path = scoped_path_arg(call, scope, "path");
    if (!path) return call.reply.reject(path.error().message);
    answer(call, fs::file_status(*path));
}

void read_file_command(const CommandCall& call, const PathScope& scope) {
    auto path = scoped_path_arg(call, scope, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto content = fs::read_whole_file(*path);
    if (!content) return call.reply.reject(content.error().message);
    call.reply.resolve_bytes(std::move(content).value());
}

void mkdir_command(const CommandCall& call, const PathScope& scope) {
    auto path = scoped_path_arg(call, scope, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto options = ipc::arg_optional_object(call, "options");
    if (!options) return call.reply.reject(options.error().message);
    const bool recursive = options->has_value() && (*options)->value("recursive", false) == true;
    answer(call, fs::create_folder(*path, recursive));
}

void rename_command(const CommandCall& call, const PathScope& scope) {
    auto from = scoped_path_arg(call, scope, "oldPath");
    if (!from) return call.reply.reject(from.error().message);
    auto to = scoped_path_arg(call, scope, "newPath");
    if (!to) return call.reply.reject(to.error().message);
    answer(call, fs::rename_path(*from, *to));
}

void exists_command(const CommandCall& call, const PathScope& scope) {
    auto path = scoped_path_arg(call, scope, "path");
    if (!path) return call.reply.reject(path.error().message);
    auto found = fs::path_exists(*path);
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

    Result<void> initialise(const AppContext& context) override {
        grants_ = &context.grants;
        return success();
    }

    bool handle(std::string_view operation, CommandCall& call) override {
        const auto found = operations.find(operation);
        if (found == operations.end()) return false;
        // Resolving the scope's folders and the file work itself block; neither runs on the caller's thread.
        spawn_task(TaskLane::files, [run = found->second, grants = grants_, call = std::move(call)] {
            // Without grants nothing is in scope.
            const PathScope scope(grants != nullptr ? grants->scopes_for("fs", call.grants) : ScopeValues{});
            run(call, scope);
        });
        return true;
    }

private:
    const Grants* grants_ = nullptr;
};

}  // namespace

std::unique_ptr<Facility> make_fs_facility() { return std::make_unique<FsFacility>(); }

}  // namespace bw
