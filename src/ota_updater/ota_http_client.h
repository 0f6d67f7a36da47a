#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ipc/command_call.h"

namespace bw::ota_updater {

// The final response of a successful GET.
struct OtaHttpBody {
    // The first Content-Type header, when there is one.
    std::optional<std::string> content_type;
    std::string bytes;
};

// Takes the outcome of a GET, once.
using OtaHttpDone = std::function<void(Result<OtaHttpBody>)>;

// Takes the body of a GET's final response piece by piece as it arrives, on the OTA client's I/O
// thread; a failure ends the GET at once with the sink's own text.
using OtaBodySink = std::function<Result<void>(std::string_view piece)>;

// How long a GET waits, on each of its requests: to be connected (the name looked up, the
// connection made, a proxy's tunnel and the TLS handshake done), and once the request is sent,
// for any data at all. Neither bounds a slow answer that keeps moving.
struct OtaHttpWaits {
    std::chrono::milliseconds connect = std::chrono::seconds(30);
    std::chrono::seconds stall{60};
};

// One GET for the document `caller` names, with a client of its own, built for this call alone:
// proxies read from the environment now, the host's TLS settings with the built-in roots,
// redirects followed (at most 10), the body taken as it arrives. A final status outside 200 to
// 299 fails with "HTTP <code> <reason>" and its body is not read; every other failure is the
// client's own error text. The only time-outs are `waits`, each with a text of its own. At most
// network_call_bound() GETs wait at once; one more is refused.
// The client is built on the calling thread; the exchange then waits on the OTA client's I/O
// thread, holding no other thread, and `done` runs there. A request that cannot be built or
// started runs `done` on the calling thread before this returns.
void ota_http_get(std::string_view url, const ipc::Caller& caller, OtaHttpDone done);

// The web view now shows `document`: the GETs of its documents before that end, answered with
// texts::page_replaced, and theirs still to come are refused.
void release_ota_page(std::string_view webview_label, std::uint64_t document);

// The same GET with its body handed to `sink` instead of gathered in memory; the body that
// `done` gets is then empty.
void ota_http_get(std::string_view url, const ipc::Caller& caller, OtaBodySink sink, OtaHttpDone done,
                  OtaHttpWaits waits = {});

}  // namespace bw::ota_updater
