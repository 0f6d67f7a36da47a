// The two commands without argument keys, answered from the application context alone.
#include "app_context/app_context.h"
#include "ota_updater/ota_command_reply.h"
#include "ota_updater/ota_commands.h"
#include "ota_updater/utf8.h"

namespace bw::ota_updater {

// The lookup runs afresh at each call, so every call creates the folder if needed and removes
// leftover temporary files. The path is answered as lossy UTF-8 text.
void ota_cache_dir(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto folder = prepare_ota_cache_folder(lookup());
    if (!folder) return answer(call.reply, std::move(folder).error());
    answer(call.reply, Json(utf8_lossy(folder->native())));
}

void ota_cache_dir(ipc::CommandCall& call, const AppContext& app) {
    ota_cache_dir(call, host_application_cache_lookup(app));
}

// Reads no argument keys and cannot fail, so it resolves directly.
void ota_native_version(ipc::CommandCall& call, const AppContext& app) {
    call.reply.resolve(app.package.version.to_string());
}

}  // namespace bw::ota_updater
