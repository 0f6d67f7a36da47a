#include "lib/dispatch_native_command.h"

#include <string_view>

#include "lib/page_background_command.h"
#include "lib/task_runtime.h"
#include "ota_updater/ota_commands.h"
#include "session/session_commands.h"

namespace bw {
namespace {

using NativeCommand = void (*)(ipc::CommandCall&, const AppContext&);

// A length switch, then a byte-wise comparison with at most the two names of that length.
NativeCommand find_native_command(std::string_view name) {
    const auto is = [&](std::string_view known) { return name == known; };
    switch (name.size()) {
        case 8:
            if (is("ota_read")) return ota_updater::ota_read;
            if (is("ota_save")) return ota_updater::ota_save;
            break;
        case 12:
            if (is("ota_download")) return ota_updater::ota_download;
            break;
        case 13:
            if (is("ota_cache_dir")) return ota_updater::ota_cache_dir;
            break;
        case 14:
            if (is("ota_fetch_text")) return ota_updater::ota_fetch_text;
            break;
        case 15:
            if (is("ota_file_exists")) return ota_updater::ota_file_exists;
            break;
        case 18:
            if (is("ota_native_version")) return ota_updater::ota_native_version;
            break;
        case 19:
            if (is("session_tokens_load")) return session::session_tokens_load;
            if (is("session_tokens_save")) return session::session_tokens_save;
            break;
        case 20:
            if (is("session_tokens_clear")) return session::session_tokens_clear;
            if (is("page_background_save")) return page_background_save;
            break;
        default:
            break;
    }
    return nullptr;
}

}  // namespace

bool dispatch_native_command(ipc::CommandCall& call, const AppContext& context) {
    const NativeCommand command = find_native_command(call.name);
    if (command == nullptr) return false;
    // The context outlives every task: run_host keeps it for the life of the process.
    spawn_task([command, &context, task_call = std::move(call)]() mutable { command(task_call, context); });
    return true;
}

}  // namespace bw
