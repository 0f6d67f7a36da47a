/*
 * Validates the updater's settings object into UpdaterSettings. It fails on the first missing or
 * malformed key, with text prefixed "updater:". `endpoints` must be a non-empty list of texts that
 * each pass checked_url, and `pubkey` must be a non-empty text. `windows.installMode` must be one
 * of three names.
 */
#include "facilities/updater/updater_settings.h"

#include <fmt/format.h>

#include "lib/context_creation.h"

namespace bw {
namespace {

Result<InstallMode> parse_install_mode(const Json& windows) {
    // A missing `windows` arrives as an empty object, so it fails here too. The mode is required
    // even though the struct declares a default.
    if (!windows.is_object() || !windows.contains("installMode") || !windows["installMode"].is_string()) {
        return fail("updater: `windows.installMode` must be a text");
    }
    const auto& mode = windows["installMode"].get_ref<const std::string&>();
    if (mode == "basicUi") return InstallMode::BasicUi;
    if (mode == "quiet") return InstallMode::Quiet;
    if (mode == "passive") return InstallMode::Passive;
    return fail(fmt::format("updater: unknown install mode `{}`", mode));
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const Json& settings) {
    if (!settings.is_object()) return fail("updater: the settings must be an object");
    UpdaterSettings parsed;

    const auto endpoints = settings.find("endpoints");
    if (endpoints == settings.end() || !endpoints->is_array() || endpoints->empty()) {
        return fail("updater: `endpoints` must be a non-empty list of addresses");
    }
    for (const Json& endpoint : *endpoints) {
        if (!endpoint.is_string()) return fail("updater: every endpoint must be a text");
        auto url = checked_url(endpoint.get<std::string>());
        // checked_url's own failure text follows the prefix, and the first bad endpoint stops the
        // loop.
        if (!url) return fail(fmt::format("updater: invalid endpoint: {}", url.error().message));
        parsed.endpoints.push_back(std::move(*url));
    }

    const auto pubkey = settings.find("pubkey");
    if (pubkey == settings.end() || !pubkey->is_string() || pubkey->get_ref<const std::string&>().empty()) {
        return fail("updater: `pubkey` must be a non-empty text");
    }
    parsed.pubkey = pubkey->get<std::string>();

    // The empty-object default only covers a missing key. A present `windows` that is not an
    // object also fails in parse_install_mode.
    auto mode = parse_install_mode(settings.value("windows", Json::object()));
    if (!mode) return std::move(mode).error();
    parsed.install_mode = *mode;
    return parsed;
}

}  // namespace bw
