#pragma once

#include <utility>

#include "core/result.h"
#include "ipc/json.h"
#include "ipc/reply.h"

namespace bw::ota_updater {

// Answers a call once: its JSON value, or the failure's text unchanged as the rejection.
inline void answer(const ipc::Reply& reply, Result<Json> result) {
    if (result) {
        reply.resolve(std::move(result).value());
    } else {
        reply.reject(std::move(result).error().message);
    }
}

}  // namespace bw::ota_updater
