/*
 * Answers page_background_save: the "color" argument must parse as #rrggbb, then is stored in the
 * application cache folder; each failing step rejects the call with its own message, and null
 * resolves only once stored.
 */
#include "lib/page_background_command.h"

#include <fmt/format.h>

#include "ipc/args.h"
#include "lib/app_folders.h"
#include "lib/page_background.h"

namespace bw {

void page_background_save(ipc::CommandCall& call, const std::optional<std::filesystem::path>& folder) {
    const auto text = ipc::arg_string(call, "color");
    if (!text) return call.reply.reject(text.error().message);
    const auto colour = parse_page_background(*text);
    if (!colour) {
        return call.reply.reject(
            fmt::format("invalid args `color` for command `{}`: not a colour of the form #rrggbb", call.name));
    }
    // Checked after the argument, so a malformed colour is reported even when no folder is known.
    if (!folder) return call.reply.reject("the local application-data folder is unknown");
    if (auto stored = store_page_background(*folder, *colour); !stored) {
        return call.reply.reject("Failed to save the page background: " + stored.error().message);
    }
    call.reply.resolve(nullptr);
}

void page_background_save(ipc::CommandCall& call, const AppContext& context) {
    page_background_save(call, application_cache_folder(context));
}

}  // namespace bw
