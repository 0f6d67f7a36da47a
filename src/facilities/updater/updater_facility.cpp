/*
 * Serves the page's updater operations "check", "download", "download_and_install" and "install".
 * Each runs as its own task with the shared UpdaterState, which initialise fills from the
 * "updater" settings. A check that finds a newer version wraps the manifest in a PendingUpdate and
 * puts it in the resource table. It answers with the record the page shows, and the later commands
 * name the update by that resource id. A package reaches the installer only after its minisign
 * signature verifies against the configured public key. It is installed at once, or kept on the
 * update until "install".
 */
#include "facilities/updater/updater_facility.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "app_context/app_context.h"
#include "facilities/updater/minisign.h"
#include "facilities/updater/package_download.h"
#include "facilities/updater/package_install.h"
#include "facilities/updater/update_check.h"
#include "facilities/updater/updater_settings.h"
#include "ipc/args.h"
#include "ipc/channel.h"
#include "lib/task_runtime.h"
#include "shell/resource_table.h"
#include "platform/running_program.h"

namespace bw {
namespace {

using ipc::CommandCall;

// A newer version that a check found, kept for the page under its resource id.
struct PendingUpdate {
    UpdateManifest manifest;
    std::mutex mutex;
    // Read and written only under `mutex`. install_command keeps the lock through the whole
    // install.
    std::optional<Bytes> verified_package;  // set by the download command once its signature verified
};

// The updates this facility put in the resource table. A resource id names one of them only while
// the page keeps it open, and never a resource of another kind.
class UpdateRegistry {
public:
    std::uint64_t add(const std::shared_ptr<PendingUpdate>& update) {
        // The resource table holds the owning pointer, and the registry keeps only a weak one, so
        // closing the resource lets this entry expire.
        const std::uint64_t rid = resource_table().add(update);
        std::lock_guard lock(mutex_);
        // Expired entries are pruned on each add, so the map holds no more than the updates still
        // alive.
        std::erase_if(updates_, [](const auto& entry) { return entry.second.expired(); });
        updates_.emplace(rid, update);
        return rid;
    }

    std::shared_ptr<PendingUpdate> find(std::uint64_t rid) const {
        // The table is asked first. A running download may still hold the update alive after the
        // page closed its id, and then `open` is null and the lookup fails.
        const std::shared_ptr<void> open = resource_table().get(rid);
        std::lock_guard lock(mutex_);
        const auto found = updates_.find(rid);
        if (found == updates_.end()) return nullptr;
        std::shared_ptr<PendingUpdate> update = found->second.lock();
        // Both sides must name the same object. A closed id or a resource of another kind gives
        // null.
        return update && update.get() == open.get() ? update : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::weak_ptr<PendingUpdate>> updates_;
};

struct UpdaterState {
    UpdaterSettings settings;
    SemanticVersion current_version;
    std::string user_agent;
    std::optional<std::filesystem::path> program_file;  // the running program's file when not set
    UpdateRegistry updates;
};

using State = std::shared_ptr<UpdaterState>;

// The record always has rid, currentVersion, version and rawJson. It has "date" and "body" only
// when the manifest gave pub_date and notes.
Json update_record(std::uint64_t rid, const UpdaterState& state, const UpdateManifest& manifest) {
    Json record{{"rid", rid},
                {"currentVersion", state.current_version.to_string()},
                {"version", manifest.version_text},
                {"rawJson", manifest.raw}};
    if (manifest.pub_date) record["date"] = *manifest.pub_date;
    if (manifest.notes) record["body"] = *manifest.notes;
    return record;
}

void check_command(UpdaterState& state, const CommandCall& call) {
    // A failed check rejects with its message. An empty optional means no newer version and
    // resolves to null.
    auto found = check_for_update(state.settings.endpoints, state.current_version, state.user_agent);
    if (!found) return call.reply.reject(found.error().message);
    if (!*found) return call.reply.resolve(nullptr);
    // Shared ownership lets the resource table and a running command's task both hold the update.
    auto update = std::make_shared<PendingUpdate>();
    update->manifest = std::move(**found);
    const std::uint64_t rid = state.updates.add(update);
    call.reply.resolve(update_record(rid, state, update->manifest));
}

Result<std::shared_ptr<PendingUpdate>> find_update(const UpdaterState& state, std::uint64_t rid) {
    auto update = state.updates.find(rid);
    if (!update) return fail(fmt::format("no update has the resource id {}", rid));
    return update;
}

// Only a package whose signature verifies comes back; nothing else ever reaches the installer.
Result<Bytes> download_verified(const UpdaterState& state, const PendingUpdate& update, const ipc::Channel& events) {
    auto package = download_package(update.manifest.url, state.user_agent, events);
    if (!package) return std::move(package).error();
    // The check uses the settings' public key and the manifest's Base64 signature. Its failure
    // text passes through unchanged.
    if (auto verified = verify_minisign(*package, update.manifest.signature, state.settings.pubkey); !verified) {
        return std::move(verified).error();
    }
    return package;
}

Result<void> install(const UpdaterState& state, std::span<const std::uint8_t> package) {
    // The file given at construction takes priority. Otherwise the running program's file is
    // looked up at each install, and that lookup can fail.
    auto program_file = state.program_file ? Result<std::filesystem::path>(*state.program_file) : platform::running_program_file();
    if (!program_file) return std::move(program_file).error();
    return install_package(package, *program_file);
}

// Installs at once, or keeps the package with the update for a later install command.
Result<void> download(const UpdaterState& state, PendingUpdate& update, const ipc::Channel& events,
                      bool then_install) {
    auto package = download_verified(state, update, events);
    if (!package) return std::move(package).error();
    // When installing at once, the verified bytes are never stored on the update, so a later
    // "install" command still finds nothing.
    if (then_install) return install(state, *package);
    std::lock_guard lock(update.mutex);
    update.verified_package = std::move(*package);
    return success();
}

// The download commands read `rid`, then `onEvent`; once taken, the channel ends with the command.
void download_command(const UpdaterState& state, const CommandCall& call, bool then_install) {
    auto rid = ipc::arg_u64(call, "rid");
    if (!rid) return call.reply.reject(rid.error().message);
    auto events = ipc::arg_channel(call, "onEvent");
    if (!events) return call.reply.reject(events.error().message);
    auto update = find_update(state, *rid);
    // A lookup failure still flows into `done`, so the channel taken above is ended on every path
    // after it.
    const Result<void> done = update ? download(state, **update, *events, then_install) : update.error();
    events->end();
    if (!done) return call.reply.reject(done.error().message);
    call.reply.resolve(nullptr);
}

void install_command(const UpdaterState& state, const CommandCall& call) {
    auto rid = ipc::arg_u64(call, "rid");
    if (!rid) return call.reply.reject(rid.error().message);
    auto update = find_update(state, *rid);
    if (!update) return call.reply.reject(update.error().message);
    PendingUpdate& pending = **update;
    // Holding the lock through install makes a download that finishes meanwhile wait instead of
    // replacing the package in use.
    std::lock_guard lock(pending.mutex);
    if (!pending.verified_package) return call.reply.reject("the update has not been downloaded");
    if (auto installed = install(state, *pending.verified_package); !installed) {
        return call.reply.reject(installed.error().message);
    }
    call.reply.resolve(nullptr);
}

class UpdaterFacility final : public Facility {
public:
    explicit UpdaterFacility(std::optional<std::filesystem::path> program_file)
        : state_(std::make_shared<UpdaterState>()) {
        state_->program_file = std::move(program_file);
    }

    std::string_view name() const override { return "updater"; }

    // Must succeed before any command runs. Without "updater" settings, or with malformed ones,
    // the facility fails to start.
    Result<void> initialise(const AppContext& context) override {
        const auto settings = context.config.facility_settings.find("updater");
        if (settings == context.config.facility_settings.end()) return fail("updater: no settings");
        auto parsed = parse_updater_settings(settings->second);
        if (!parsed) return std::move(parsed).error();
        state_->settings = std::move(*parsed);
        state_->current_version = context.package.version;
        // The User-Agent carries the package version, so version 1.4.0 ends the text with
        // "/1.4.0".
        state_->user_agent = fmt::format("brindlewharf-updater/{}", context.package.version.to_string());
        return success();
    }

    // Every operation waits on the network or the disk, so each runs as a task of its own.
    bool handle(std::string_view operation, CommandCall& call) override {
        std::function<void(UpdaterState&, const CommandCall&)> command;
        if (operation == "check") {
            command = check_command;
        } else if (operation == "download_and_install") {
            command = [](UpdaterState& state, const CommandCall& c) { download_command(state, c, true); };
        } else if (operation == "download") {
            command = [](UpdaterState& state, const CommandCall& c) { download_command(state, c, false); };
        } else if (operation == "install") {
            command = install_command;
        } else {
            return false;
        }
        spawn_task(TaskLane::remote,
                   [state = state_, command = std::move(command), call = std::move(call)] { command(*state, call); });
        return true;
    }

private:
    State state_;
};

}  // namespace

// With nullopt, each install looks up the running program's file.
std::unique_ptr<Facility> make_updater_facility() { return std::make_unique<UpdaterFacility>(std::nullopt); }

std::unique_ptr<Facility> make_updater_facility(std::filesystem::path program_file) {
    return std::make_unique<UpdaterFacility>(std::move(program_file));
}

}  // namespace bw
