/*
 * Asks update endpoints for a manifest and decides whether it offers a newer version.
 * check_for_update tries the endpoints in order through ask_endpoint, which collects the body with
 * updater_get and maps status 204 to no update. It then parses the manifest for this platform's
 * key and keeps it only when its version outranks the current one.
 */
#include "facilities/updater/update_check.h"

#include "facilities/updater/update_http.h"

namespace bw {
namespace {

constexpr long no_content = 204;

Result<std::optional<UpdateManifest>> ask_endpoint(const std::string& endpoint, const SemanticVersion& current,
                                                   const std::string& user_agent) {
    std::string body;
    auto status = updater_get(endpoint, user_agent, "application/json",
                              {.on_start = {}, .on_chunk = [&](std::string_view chunk) { body += chunk; }});
    if (!status) return std::move(status).error();
    if (*status == no_content) return std::optional<UpdateManifest>{};
    if (!is_success_status(*status)) return fail(status_failure(*status));
    auto manifest = parse_update_manifest(body, running_platform());
    if (!manifest) return std::move(manifest).error();
    // An equal version counts as no update, as does an older one.
    if (compare_precedence(manifest->version, current) <= 0) return std::optional<UpdateManifest>{};
    return std::optional<UpdateManifest>{std::move(*manifest)};
}

}  // namespace

std::string_view running_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
#error "no update platform key for this architecture"
#endif
}

Result<std::optional<UpdateManifest>> check_for_update(const std::vector<std::string>& endpoints,
                                                       const SemanticVersion& current,
                                                       const std::string& user_agent) {
    // An empty endpoint list leaves this failure as the result; otherwise each failure overwrites
    // it, so the last one is returned.
    Result<std::optional<UpdateManifest>> outcome = fail("the updater has no endpoints");
    for (const std::string& endpoint : endpoints) {
        outcome = ask_endpoint(endpoint, current, user_agent);
        if (outcome) break;
    }
    return outcome;
}

}  // namespace bw
