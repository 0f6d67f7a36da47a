/*
 * Downloads a whole update package into memory through updater_get. The start and each chunk are
 * forwarded as events on the channel, and each chunk is also appended to the result.
 */
#include "facilities/updater/package_download.h"

#include "facilities/updater/update_http.h"

namespace bw {

Result<Bytes> download_package(const std::string& url, const std::string& user_agent, const ipc::Channel& events) {
    Bytes package;
    const BodyReader reader{
        .on_start =
            [&](std::optional<std::uint64_t> content_length) {
                events.send({{"event", "Started"},
                             {"data", {{"contentLength", content_length ? Json(*content_length) : Json(nullptr)}}}});
            },
        .on_chunk =
            [&](std::string_view chunk) {
                package.insert(package.end(), chunk.begin(), chunk.end());
                events.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
            },
    };
    // updater_get calls on_start and on_chunk only for a 2xx answer, so an error page never
    // reaches `package` or the events; "Finished" is sent only after the status check passes.
    auto status = updater_get(url, user_agent, "application/octet-stream", reader);
    if (!status) return std::move(status).error();
    if (!is_success_status(*status)) return fail(status_failure(*status));
    events.send({{"event", "Finished"}});
    return package;
}

}  // namespace bw
