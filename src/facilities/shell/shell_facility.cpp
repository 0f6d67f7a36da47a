/*
 * Opens a local folder in the desktop's file manager for the "shell" facility's `open` operation.
 * initialise reads the optional boolean `open` setting once; handle refuses every open while it is
 * false, which is also the default, and otherwise moves the call to a remote-lane task. There
 * open_command reads `path`, rejects any `with` program, confirms that the path names an existing
 * folder and hands it to platform::open_folder. Each step that fails rejects the reply with its
 * message, and success resolves it with null.
 */
#include "facilities/shell/shell_facility.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "app_context/app_context.h"
#include "ipc/args.h"
#include "lib/task_runtime.h"
#include "platform/open_folder.h"

namespace bw {
namespace {

using ipc::CommandCall;

constexpr std::string_view open_not_allowed = "opening paths is not allowed by the shell facility's settings";
constexpr std::string_view program_choice_not_allowed = "opening with a chosen program is not allowed";

std::string not_a_local_folder_path(std::string_view path) {
    return fmt::format("only an absolute local folder path can be opened: {}", path);
}

std::string no_such_folder(std::string_view path) { return fmt::format("no such folder: {}", path); }

// Only a plain absolute path to an existing folder is handed on: no URL, no file, nothing that
// the desktop would run or open in some other program.
Result<std::filesystem::path> openable_folder(const std::string& text) {
    const std::filesystem::path path(text);
    // A path with an embedded NUL would be cut short at c_str() when it reaches stat, so it is
    // refused along with relative paths; e.g. "docs" is not absolute and fails here.
    if (text.find('\0') != std::string::npos || !path.is_absolute()) {
        return fail(not_a_local_folder_path(text));
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes and a link to a file fails as no
    // such folder.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail(no_such_folder(text));
    return path;
}

bool names_a_program(const CommandCall& call) {
    const Json* args = std::get_if<Json>(&call.payload);
    // A `with` of null counts as no program, so {"path": "/tmp", "with": null} still opens.
    return args != nullptr && args->is_object() && args->contains("with") && !(*args)["with"].is_null();
}

void open_command(const CommandCall& call) {
    auto text = ipc::arg_string(call, "path");
    if (!text) return call.reply.reject(text.error().message);
    if (names_a_program(call)) return call.reply.reject(std::string(program_choice_not_allowed));
    auto folder = openable_folder(*text);
    if (!folder) return call.reply.reject(folder.error().message);
    const auto opened = platform::open_folder(*folder);
    if (!opened) return call.reply.reject(opened.error().message);
    call.reply.resolve(nullptr);
}

class ShellFacility final : public Facility {
public:
    std::string_view name() const override { return "shell"; }

    Result<void> initialise(const AppContext& context) override {
        const auto settings = context.config.facility_settings.find("shell");
        // No shell settings, or settings without an `open` key, leave opening refused.
        if (settings == context.config.facility_settings.end() || !settings->second.contains("open")) {
            return success();
        }
        const Json& open = settings->second["open"];
        if (!open.is_boolean()) return fail("the shell facility's `open` setting must be true or false");
        open_allowed_ = open.get<bool>();
        return success();
    }

    bool handle(std::string_view operation, CommandCall& call) override {
        if (operation != "open") return false;
        if (!open_allowed_) {
            call.reply.reject(std::string(open_not_allowed));
            return true;
        }
        // Looking at the folder and asking the desktop may block.
        spawn_task(TaskLane::remote, [call = std::move(call)] { open_command(call); });
        return true;
    }

private:
    bool open_allowed_ = false;
};

}  // namespace

std::unique_ptr<Facility> make_shell_facility() { return std::make_unique<ShellFacility>(); }

}  // namespace bw
