// The commands that fetch over HTTP: a text answered as such, and a file stored in the OTA
// cache folder.
#include <cstdio>
#include <string>

#include "ipc/args.h"
#include "ota_updater/ota_address.h"
#include "ota_updater/ota_command_reply.h"
#include "ota_updater/ota_commands.h"
#include "ota_updater/ota_file_io.h"
#include "ota_updater/ota_http_client.h"
#include "ota_updater/ota_path_rule.h"
#include "ota_updater/ota_text_decoding.h"
#include "ota_updater/ota_texts.h"

namespace bw::ota_updater {
namespace {

void write_diagnostic_line(const std::string& line) {
    // A missing or broken standard error loses the line, never the answer.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

Result<Json> fetch_text(const ipc::CommandCall& call) {
    auto url = ipc::arg_string(call, "url");
    if (!url) return std::move(url).error();
    write_diagnostic_line(texts::fetch_text_line(without_credentials(*url)));

    auto body = ota_http_get(*url);
    if (!body) return std::move(body).error();
    return Json(decode_body(body->content_type, body->bytes));
}

Result<Json> download(const ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto url = ipc::arg_string(call, "url");
    if (!url) return std::move(url).error();
    auto dest = ipc::arg_string(call, "destPath");
    if (!dest) return std::move(dest).error();
    auto accepted = apply_ota_path_rule(*dest, lookup);
    if (!accepted) return std::move(accepted).error();
    write_diagnostic_line(texts::download_line(without_credentials(*url), *dest));

    auto body = ota_http_get(*url);
    if (!body) return std::move(body).error();
    if (auto written = write_whole_file(*accepted, body->bytes); !written) return std::move(written).error();
    return Json(nullptr);
}

}  // namespace

void ota_fetch_text(ipc::CommandCall& call, const AppContext&) { answer(call.reply, fetch_text(call)); }

void ota_download(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    answer(call.reply, download(call, lookup));
}

void ota_download(ipc::CommandCall& call, const AppContext& app) {
    ota_download(call, host_application_cache_lookup(app));
}

}  // namespace bw::ota_updater
