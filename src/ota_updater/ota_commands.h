#pragma once

#include "ipc/command_call.h"
#include "ota_updater/ota_cache_folder.h"

namespace bw {
struct AppContext;
}

namespace bw::ota_updater {

// The OTA commands as the dispatcher starts them, each in its own task: read the call's
// argument keys in order (the first that fails rejects the call and nothing else happens),
// do the work and answer once through call.reply.
void ota_cache_dir(ipc::CommandCall& call, const AppContext& app);
void ota_native_version(ipc::CommandCall& call, const AppContext& app);
void ota_file_exists(ipc::CommandCall& call, const AppContext& app);
void ota_read(ipc::CommandCall& call, const AppContext& app);
void ota_save(ipc::CommandCall& call, const AppContext& app);
// The two network commands return once the request is on its way, holding no thread while it
// lasts; the answer comes later, from another thread.
void ota_fetch_text(ipc::CommandCall& call, const AppContext& app);
void ota_download(ipc::CommandCall& call, const AppContext& app);

// The commands that need the OTA cache folder, with the application cache folder found by
// `lookup`. The system's answer is fixed for the life of a process, so tests give their own.
void ota_cache_dir(ipc::CommandCall& call, const ApplicationCacheLookup& lookup);
void ota_file_exists(ipc::CommandCall& call, const ApplicationCacheLookup& lookup);
void ota_read(ipc::CommandCall& call, const ApplicationCacheLookup& lookup);
void ota_save(ipc::CommandCall& call, const ApplicationCacheLookup& lookup);
void ota_download(ipc::CommandCall& call, const ApplicationCacheLookup& lookup);

}  // namespace bw::ota_updater
