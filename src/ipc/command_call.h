#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ipc/json.h"
#include "ipc/reply.h"

namespace bw::ipc {

struct GrantEntry;

// Who sent a call, as the window shell established it (never as the page claims it).
struct Caller {
    std::string window_label;
    std::string webview_label;
    std::string origin;
    bool from_page_origin = false;
    // Which of the documents the web view has shown sent it: each new one counts one up.
    std::uint64_t document = 0;
};

// The arguments of a call: a JSON object, or raw bytes when the page passed a buffer as the
// whole argument. Byte members inside the object arrive as JSON binary values.
using Payload = std::variant<Json, Bytes>;

// Hands a message to a page callback (registered by the bridge's transformCallback), from any
// thread; a page that has since reloaded drops it.
using PagePost = std::function<void(std::uint32_t callback, Json payload)>;

struct CommandCall {
    std::string name;
    Payload payload = Json::object();
    Caller caller;
    Reply reply;
    // The grant entries that admitted a facility command; empty for native commands.
    std::vector<const GrantEntry*> grants;
    PagePost post_to_page;
};

}  // namespace bw::ipc
