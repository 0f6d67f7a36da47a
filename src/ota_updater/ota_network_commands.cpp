// The commands that fetch over HTTP: a text answered as such, and a file stored in the OTA
// cache folder.
#include <cstdio>
#include <string>

#include "ipc/args.h"
#include "lib/task_runtime.h"
#include "ota_updater/ota_address.h"
#include "ota_updater/ota_command_reply.h"
#include "ota_updater/ota_commands.h"
#include "ota_updater/ota_file_io.h"
#include "ota_updater/ota_http_client.h"
#include "ota_updater/ota_path_rule.h"
#include "ota_updater/ota_text_decoding.h"
#include "ota_updater/ota_texts.h"
#include "url/address_without_credentials.h"

namespace bw::ota_updater {
namespace {

void write_diagnostic_line(const std::string& line) {
    // A missing or broken standard error loses the line, never the answer.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Answers `reply` with what `finish` makes of the body once it has arrived. Decoding a text or
// writing a file is a worker's job, not the I/O thread's; a failure is answered as it is, once
// `clean_up` (when given) has run.
OtaHttpDone answer_with(ipc::Reply reply, TaskLane lane, std::function<Result<Json>(const OtaHttpBody&)> finish,
                        std::function<void()> clean_up = {}) {
    return [reply = std::move(reply), lane, finish = std::move(finish), clean_up](Result<OtaHttpBody> body) {
        if (!body) {
            if (clean_up) clean_up();
            return answer(reply, std::move(body).error());
        }
        spawn_task(lane, [reply, finish, body = std::move(body).value()] { answer(reply, finish(body)); });
    };
}

}  // namespace

void ota_fetch_text(ipc::CommandCall& call, const AppContext&) {
    auto url = ipc::arg_string(call, "url");
    if (!url) return answer(call.reply, std::move(url).error());
    write_diagnostic_line(texts::fetch_text_line(address_without_credentials(*url)));

    ota_http_get(*url, call.caller,
                 answer_with(call.reply, TaskLane::quick, [](const OtaHttpBody& body) -> Result<Json> {
                     return Json(decode_body(body.content_type, body.bytes));
                 }));
}

void ota_download(ipc::CommandCall& call, const ApplicationCacheLookup& lookup) {
    auto url = ipc::arg_string(call, "url");
    if (!url) return answer(call.reply, std::move(url).error());
    auto dest = ipc::arg_string(call, "destPath");
    if (!dest) return answer(call.reply, std::move(dest).error());
    auto accepted = apply_ota_path_rule(*dest, lookup);
    if (!accepted) return answer(call.reply, std::move(accepted).error());
    write_diagnostic_line(texts::download_line(address_without_credentials(*url), *dest));

    // The body goes to disk as it arrives, so that memory does not follow its size; the file at
    // `destPath` is replaced only once the whole body is in, and left as it was on any failure.
    // Each piece is written on the I/O thread: a short write to the page cache.
    // The temporary file goes before a failure is answered, so that the caller never sees it.
    auto file = std::make_shared<FileReplacement>(std::move(accepted).value());
    ota_http_get(
        *url, call.caller, [file](std::string_view piece) { return file->append(piece); },
        answer_with(
            call.reply, TaskLane::files,
            [file](const OtaHttpBody&) -> Result<Json> {
                if (auto committed = file->commit(); !committed) return std::move(committed).error();
                return Json(nullptr);
            },
            [file] { file->discard(); }));
}

void ota_download(ipc::CommandCall& call, const AppContext& app) {
    ota_download(call, host_application_cache_lookup(app));
}

}  // namespace bw::ota_updater
