#pragma once

#include <string>

#include "core/result.h"
#include "ipc/channel.h"
#include "ipc/json.h"

namespace bw {

// Downloads an update package whole, reporting on `events`: "Started" with the announced
// `contentLength` (or null), one "Progress" with its `chunkLength` per chunk received, and
// "Finished" once the whole package is in. A status outside 2xx fails the download.
Result<Bytes> download_package(const std::string& url, const std::string& user_agent, const ipc::Channel& events);

}  // namespace bw
