#pragma once

#include <webkit2/webkit2.h>

namespace bw::gtk {

// The program saves nothing for its pages: every download, started by the page or by any frame in
// it, is refused before the engine chooses a file for it, so no file, not even a partial one, is
// made. Covers every web view of `context`.
void refuse_downloads(WebKitWebContext* context);

// Answers that `view` would hand to a download (attachments, types it cannot show) are dropped
// before a download starts.
void refuse_download_answers(WebKitWebView* view);

}  // namespace bw::gtk
