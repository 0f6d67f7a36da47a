#include "lib/dispatch_native_command.h"

#include <optional>
#include <string_view>

#include "lib/file_task_key.h"
#include "lib/page_background_command.h"
#include "lib/task_runtime.h"
#include "ota_updater/ota_commands.h"
#include "ota_updater/ota_http_client.h"
#include "session/session_commands.h"

namespace bw {
namespace {

struct NativeCommand {
    void (*run)(ipc::CommandCall&, const AppContext&);
    // What the command waits on, if anything.
    TaskLane lane;
};

// A length switch, then a byte-wise comparison with at most the two names of that length.
std::optional<NativeCommand> find_native_command(std::string_view name) {
    using namespace ota_updater;
    using namespace session;
    const auto is = [&](std::string_view known) { return name == known; };
    switch (name.size()) {
        case 8:
            if (is("ota_read")) return NativeCommand{ota_read, TaskLane::files};
            if (is("ota_save")) return NativeCommand{ota_save, TaskLane::files};
            break;
        case 12:
            // The destination is checked on the file system before anything is fetched.
            if (is("ota_download")) return NativeCommand{ota_download, TaskLane::files};
            break;
        case 13:
            if (is("ota_cache_dir")) return NativeCommand{ota_cache_dir, TaskLane::files};
            break;
        case 14:
            // Only prepares the request; the exchange waits on the OTA client's I/O thread.
            if (is("ota_fetch_text")) return NativeCommand{ota_fetch_text, TaskLane::quick};
            break;
        case 15:
            if (is("ota_file_exists")) return NativeCommand{ota_file_exists, TaskLane::files};
            break;
        case 18:
            if (is("ota_native_version")) return NativeCommand{ota_native_version, TaskLane::quick};
            break;
        case 19:
            if (is("session_tokens_load")) return NativeCommand{session_tokens_load, TaskLane::keyring};
            if (is("session_tokens_save")) return NativeCommand{session_tokens_save, TaskLane::keyring};
            break;
        case 20:
            if (is("session_tokens_clear")) return NativeCommand{session_tokens_clear, TaskLane::keyring};
            if (is("page_background_save")) return NativeCommand{page_background_save, TaskLane::files};
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

bool dispatch_native_command(ipc::CommandCall& call, const AppContext& context) {
    const auto command = find_native_command(call.name);
    if (!command) return false;
    const TaskKey mount = file_task_key(call);
    // The context outlives every task: run_host keeps it for the life of the process.
    spawn_task(command->lane, mount,
               [run = command->run, &context, task_call = std::move(call)]() mutable { run(task_call, context); });
    return true;
}

void release_native_page(std::string_view webview_label, std::uint64_t document) {
    ota_updater::release_ota_page(webview_label, document);
}

}  // namespace bw
