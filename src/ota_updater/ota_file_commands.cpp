// The commands that test, read and write one file inside the OTA cache folder.
#include <string>

#include "ipc/args.h"
#include "ota_updater/ota_command_reply.h"
#include "ota_updater/ota_commands.h"
#include "ota_updater/ota_file_io.h"
#include "ota_updater/ota_path_rule.h"
#include "ota_updater/ota_texts.h"
#include "ota_updater/utf8.h"

namespace bw::ota_updater {

namespace {

// A missing or non-string "path" rejects with the argument error unchanged, before the path rule
// or any file access runs.
Result<Json> file_exists(const ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return std::move(path).error();
    auto accepted = apply_ota_path_rule(*path, lookup);
    if (!accepted) return std::move(accepted).error();
    // True for an entry of any kind inside the folder, and false also when opening it fails for
    // any reason.
    return Json(entry_exists(*accepted));
}

Result<Json> read_text(const ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return std::move(path).error();
    auto accepted = apply_ota_path_rule(*path, lookup);
    if (!accepted) return std::move(accepted).error();

    // A failed read is reported whatever the bytes before it; only a whole read is judged as text.
    auto bytes = read_whole_file(*accepted);
    if (!bytes) return fail(texts::read_failed(bytes.error().message));
    // Bytes that are not valid UTF-8 are refused whole rather than passed on as a JSON string.
    if (!is_valid_utf8(*bytes)) return fail(texts::read_failed(texts::invalid_utf8));
    return Json(std::move(bytes).value());
}

// Both keys are read before the path rule, so a missing "content" rejects the call even when the
// path would also be refused. The write goes through a temporary file that replaces the target on
// commit.
Result<Json> save_text(const ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto path = ipc::arg_string(call, "path");
    if (!path) return std::move(path).error();
    auto content = ipc::arg_string(call, "content");
    if (!content) return std::move(content).error();
    auto accepted = apply_ota_path_rule(*path, lookup);
    if (!accepted) return std::move(accepted).error();

    // Empty content still commits, leaving an empty file in place of any old one.
    if (auto written = write_whole_file(*accepted, *content); !written) {
        return fail(texts::save_failed(written.error().message));
    }
    // Success answers JSON null.
    return Json(nullptr);
}

}  // namespace

// Each wrapper answers exactly once, with either the value or the failure text.
void ota_file_exists(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    answer(call.reply, file_exists(call, lookup));
}

void ota_read(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    answer(call.reply, read_text(call, lookup));
}

void ota_save(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    answer(call.reply, save_text(call, lookup));
}

// These host overloads only bind the application context into a lookup and pass it on.
void ota_file_exists(ipc::CommandCall& call, const AppContext& app) {
    ota_file_exists(call, host_application_cache_lookup(app));
}

void ota_read(ipc::CommandCall& call, const AppContext& app) {
    ota_read(call, host_application_cache_lookup(app));
}

void ota_save(ipc::CommandCall& call, const AppContext& app) {
    ota_save(call, host_application_cache_lookup(app));
}

}  // namespace bw::ota_updater
