/*
 * Turns the release server's JSON answer into an UpdateManifest for one platform. The body must
 * parse as a JSON object, and `version` must be text that SemanticVersion accepts. `notes` and
 * `pub_date` are optional, and `pub_date` must also pass the RFC 3339 check. The package's `url`
 * and `signature` come from the platform's entry or from the top level. Small helpers read one
 * text member each and turn a wrong type or a missing required member into a failure that names
 * the field, so the first bad field stops the parse. The whole parsed document is kept in `raw`.
 */
#include "facilities/updater/update_manifest.h"

#include <fmt/format.h>

#include "facilities/updater/rfc3339.h"

namespace bw {
namespace {

// A text is shown as it is, any other value as JSON.
Error invalid_value(std::string_view field, const Json& value) {
    // A bad version "1.x" reads as "invalid value for `version`: 1.x", without the quotes that
    // dump() would add.
    return fail(fmt::format("invalid value for `{}`: {}", field,
                            value.is_string() ? value.get<std::string>() : value.dump()));
}

Error not_set(std::string_view field) {
    return fail(fmt::format("the `{}` field was not set on the updater response", field));
}

// A missing member and null both count as not given.
Result<std::optional<std::string>> optional_text(const Json& object, std::string_view field) {
    const auto found = object.find(field);
    // The empty optional means "not given", which is separate from the failure for a member of
    // another type.
    if (found == object.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) return invalid_value(field, *found);
    return std::optional<std::string>{found->get<std::string>()};
}

Result<std::string> required_text(const Json& object, std::string_view field) {
    auto text = optional_text(object, field);
    if (!text) return std::move(text).error();
    // Only absence or null ends here. A member of the wrong type has already failed above with
    // invalid_value.
    if (!*text) return not_set(field);
    return std::move(**text);
}

// The object that holds the package's `url` and `signature`.
Result<const Json*> package_entry(const Json& manifest, std::string_view platform) {
    const auto platforms = manifest.find("platforms");
    // Without a `platforms` member, or with a null one, the manifest object itself is the entry
    // that holds `url` and `signature`.
    if (platforms == manifest.end() || platforms->is_null()) return &manifest;
    if (!platforms->is_object()) return invalid_value("platforms", *platforms);
    const auto entry = platforms->find(platform);
    if (entry == platforms->end()) {
        return fail(fmt::format("the platform `{}` was not found in the `platforms` of the updater response", platform));
    }
    if (!entry->is_object()) return invalid_value(fmt::format("platforms.{}", platform), *entry);
    return &*entry;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body, std::string_view platform) {
    UpdateManifest manifest;
    // Exceptions are off and there is no callback, so a malformed body yields a discarded value
    // instead of throwing. The next line checks for it.
    manifest.raw = Json::parse(body, nullptr, false);
    if (manifest.raw.is_discarded()) return fail("the updater response is not valid JSON");
    if (!manifest.raw.is_object()) return fail("the updater response is not a JSON object");
    const Json& raw = manifest.raw;

    auto version = required_text(raw, "version");
    if (!version) return std::move(version).error();
    auto parsed_version = SemanticVersion::parse(*version);
    // The version text must both be present and parse. "1.2.0" passes, while "latest" fails here
    // with its own text in the message.
    if (!parsed_version) return invalid_value("version", *version);
    manifest.version_text = std::move(*version);
    manifest.version = std::move(*parsed_version);

    auto notes = optional_text(raw, "notes");
    if (!notes) return std::move(notes).error();
    manifest.notes = std::move(*notes);

    const auto pub_date = raw.find("pub_date");
    if (pub_date != raw.end() && !pub_date->is_null()) {
        if (!pub_date->is_string() || !is_rfc3339_date_time(pub_date->get_ref<const std::string&>())) {
            return invalid_value("pub_date", *pub_date);
        }
        manifest.pub_date = pub_date->get<std::string>();
    }

    // `entry` points into manifest.raw, so raw must not change until `url` and `signature` are
    // read.
    auto entry = package_entry(raw, platform);
    if (!entry) return std::move(entry).error();
    auto url = required_text(**entry, "url");
    if (!url) return std::move(url).error();
    auto signature = required_text(**entry, "signature");
    if (!signature) return std::move(signature).error();
    manifest.url = std::move(*url);
    manifest.signature = std::move(*signature);
    return manifest;
}

}  // namespace bw
