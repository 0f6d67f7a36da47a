#pragma once

#include <string_view>

#include "core/result.h"
#include "ipc/command_call.h"

namespace bw {

struct AppContext;

// A host facility: a named group of operations that the page calls as "<facility>.<operation>".
// Calls reach it only after the grants admitted them; `call.grants` holds the admitting entries.
class Facility {
public:
    virtual ~Facility() = default;

    virtual std::string_view name() const = 0;

    // Reads the facility's settings from the context; a failure stops start-up.
    virtual Result<void> initialise(const AppContext& context) = 0;

    // Starts the operation and answers through `call.reply`, now or later, from any thread.
    // Returns false, leaving the call unanswered, when the facility has no such operation.
    virtual bool handle(std::string_view operation, ipc::CommandCall& call) = 0;

    // The web view labelled `webview_label` replaced its document (a reload, or a navigation of its
    // main frame): what the facility holds for calls of the old page can go.
    virtual void page_replaced(std::string_view /*webview_label*/) {}
};

}  // namespace bw
