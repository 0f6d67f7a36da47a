/*
 * Checks at setup that the web-view window "main" exists, ending the process fatally otherwise,
 * and succeeds when it does.
 */
#include "lib/on_setup.h"

#include <fmt/format.h>

#include "lib/fatal.h"

namespace bw {

Result<void> on_setup(Application& application) {
    if (!application.has_webview_window("main", "main")) {
        fatal(fmt::format("fatal error at {}:{}: no web-view window labelled \"main\"", __FILE__, __LINE__));
    }
    return success();
}

}  // namespace bw
