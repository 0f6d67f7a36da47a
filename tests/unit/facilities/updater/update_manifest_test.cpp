#include "facilities/updater/update_manifest.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

constexpr std::string_view platform = "linux-x86_64";

Json platform_entry() { return {{"url", "https://releases.example/app-1.16.0"}, {"signature", "c2ln"}}; }

Json manifest_with(Json changes) {
    Json manifest{{"version", "1.16.0"},
                  {"notes", "Faster imports"},
                  {"pub_date", "2024-05-01T12:30:00Z"},
                  {"platforms", {{platform, platform_entry()}}}};
    manifest.merge_patch(changes);
    return manifest;
}

TEST(UpdaterManifest, TakesThePackageOfTheRunningPlatform) {
    const Json other_platform{{"url", "https://releases.example/app.msi"}, {"signature", "b3RoZXI="}};
    // The platform's entry wins over a top-level package.
    const Json raw = manifest_with({{"platforms", {{"windows-x86_64", other_platform}}},
                                    {"url", "https://releases.example/top-level"},
                                    {"signature", "dG9w"}});
    auto manifest = parse_update_manifest(raw.dump(), platform);
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->version_text, "1.16.0");
    EXPECT_EQ(manifest->notes, "Faster imports");
    EXPECT_EQ(manifest->pub_date, "2024-05-01T12:30:00Z");
    EXPECT_EQ(manifest->url, "https://releases.example/app-1.16.0");
    EXPECT_EQ(manifest->signature, "c2ln");
    EXPECT_EQ(manifest->raw, raw);
}

TEST(UpdaterManifest, FailsWhenPlatformsLacksTheRunningPlatform) {
    const Json raw{{"version", "1.16.0"},
                   {"platforms", {{"windows-x86_64", {{"url", "https://releases.example/app.msi"}, {"signature", "c2ln"}}}}},
                   {"url", "https://releases.example/top-level"},
                   {"signature", "dG9w"}};
    auto manifest = parse_update_manifest(raw.dump(), platform);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().message,
              "the platform `linux-x86_64` was not found in the `platforms` of the updater response");
}

TEST(UpdaterManifest, TakesTheTopLevelPackageWithoutPlatforms) {
    const Json raw{{"version", "2.0.0"}, {"url", "https://releases.example/app"}, {"signature", "c2ln"}};
    auto manifest = parse_update_manifest(raw.dump(), platform);
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->url, "https://releases.example/app");
    EXPECT_EQ(manifest->signature, "c2ln");
    EXPECT_EQ(manifest->notes, std::nullopt);
    EXPECT_EQ(manifest->pub_date, std::nullopt);
}

TEST(UpdaterManifest, NamesWhatIsWrong) {
    const Json top_level{{"version", "1.16.0"}, {"url", "https://releases.example/app"}, {"signature", "c2ln"}};
    const std::pair<std::string, std::string> cases[] = {
        {"{", "the updater response is not valid JSON"},
        {"[1]", "the updater response is not a JSON object"},
        {Json{{"url", "u"}, {"signature", "s"}}.dump(), "the `version` field was not set on the updater response"},
        {manifest_with({{"version", "next"}}).dump(), "invalid value for `version`: next"},
        {manifest_with({{"version", "1.0.0-01"}}).dump(), "invalid value for `version`: 1.0.0-01"},
        {manifest_with({{"version", 2}}).dump(), "invalid value for `version`: 2"},
        {manifest_with({{"notes", 7}}).dump(), "invalid value for `notes`: 7"},
        {manifest_with({{"pub_date", "yesterday"}}).dump(), "invalid value for `pub_date`: yesterday"},
        {manifest_with({{"pub_date", 1714566600}}).dump(), "invalid value for `pub_date`: 1714566600"},
        {manifest_with({{"platforms", "all"}}).dump(), "invalid value for `platforms`: all"},
        {manifest_with({{"platforms", {{platform, {{"url", nullptr}}}}}}).dump(),
         "the `url` field was not set on the updater response"},
        {manifest_with({{"platforms", {{platform, {{"signature", nullptr}}}}}}).dump(),
         "the `signature` field was not set on the updater response"},
        {Json{{"version", "1.16.0"}, {"signature", "s"}}.dump(), "the `url` field was not set on the updater response"},
        {Json{{"version", "1.16.0"}, {"url", "u"}}.dump(), "the `signature` field was not set on the updater response"},
        {Json{{"version", "1.16.0"}}.dump(), "the `url` field was not set on the updater response"},
    };
    for (const auto& [body, text] : cases) {
        auto manifest = parse_update_manifest(body, platform);
        ASSERT_FALSE(manifest) << body;
        EXPECT_EQ(manifest.error().message, text) << body;
    }
}

TEST(UpdaterManifest, AcceptsRfc3339DateTimesOnly) {
    const std::string accepted[] = {
        "2024-05-01T12:30:00Z",       "2024-05-01T12:30:00.123+02:00", "2024-02-29t00:00:00z",
        "2024-05-01 12:30:00-05:30",  "2016-12-31T23:59:60Z",          "2000-02-29T23:59:59.5+23:59",
    };
    for (const std::string& date : accepted) {
        auto manifest = parse_update_manifest(manifest_with({{"pub_date", date}}).dump(), platform);
        EXPECT_TRUE(manifest) << date;
    }
    const std::string rejected[] = {
        "2024-05-01",           "2024-05-01T12:30:00",        "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z",       "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z",
        "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0200",  "2024-5-01T12:30:00Z",  "2024-05-01T12:30:00Z ",
        "",
    };
    for (const std::string& date : rejected) {
        auto manifest = parse_update_manifest(manifest_with({{"pub_date", date}}).dump(), platform);
        ASSERT_FALSE(manifest) << date;
        EXPECT_EQ(manifest.error().message, "invalid value for `pub_date`: " + date);
    }
}

}  // namespace
}  // namespace bw
