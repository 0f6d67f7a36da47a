// The generated context holds this program's configuration, page files and grants.
#include "app_context/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bw {
namespace {

// The context is built once per process from the embedded page files, and every test reads the
// same instance through a const reference, so the order the tests run in cannot change what they
// see.
const AppContext& context() {
    static const AppContext built = build_app_context(embedded_page_files());
    return built;
}

TEST(GeneratedContext, DefinesTheMainWindow) {
    // ASSERT rather than EXPECT, so that front() below never runs on an empty list.
    ASSERT_EQ(context().config.windows.size(), 1U);
    const WindowConfig& main = context().config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_TRUE(main.create);
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Brindlewharf Invoice Import");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 800);
    EXPECT_FALSE(main.x.has_value());
    EXPECT_FALSE(main.center);
    EXPECT_TRUE(main.resizable);
    EXPECT_TRUE(main.decorations);
    EXPECT_FALSE(main.drag_drop_enabled);
    EXPECT_FALSE(main.zoom_hotkeys_enabled);
    EXPECT_FALSE(main.incognito);
    EXPECT_FALSE(main.use_https_scheme);
}

TEST(GeneratedContext, HoldsTheApplicationAndPackageValues) {
    const AppContext& c = context();
    EXPECT_EQ(c.config.product_name, "Brindlewharf Invoice Import");
    EXPECT_EQ(c.config.identifier, "com.brindlewharf.invoices");
    EXPECT_EQ(c.package.version.to_string(), "1.15.0");
    EXPECT_EQ(c.package.package_name, "brindlewharf-invoice-import");
    EXPECT_FALSE(c.config.security.content_security_policy.has_value());
    // Comparing whole Json objects means any extra key under "shell" also fails.
    EXPECT_EQ(c.config.facility_settings.at("shell"), (Json{{"open", true}}));
    const Json& updater = c.config.facility_settings.at("updater");
    EXPECT_EQ(updater["windows"], (Json{{"installMode", "passive"}}));
    // Only the length of the key text is fixed here, not its content.
    EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152U);
    EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/invoices/latest.json"));
    // The at() lookups above throw on a missing key; this count catches an unexpected extra entry.
    EXPECT_EQ(c.config.facility_settings.size(), 2U);
}

TEST(GeneratedContext, DefaultIconIsOpaqueBlue) {
    const Icon& icon = context().default_icon;
    ASSERT_EQ(icon.width, 32U);
    ASSERT_EQ(icon.height, 32U);
    // 32 × 32 pixels × 4 bytes each = 4096; the loop steps 4 bytes at a time and checks all four
    // channels of every pixel.
    ASSERT_EQ(icon.rgba.size(), 4096U);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        // ASSERT stops at the first wrong pixel instead of reporting up to 1024 failures.
        ASSERT_EQ(icon.rgba[i], 0x3B);
        ASSERT_EQ(icon.rgba[i + 1], 0x82);
        ASSERT_EQ(icon.rgba[i + 2], 0xF6);
        ASSERT_EQ(icon.rgba[i + 3], 0xFF);
    }
}

TEST(GeneratedContext, EmbedsTheSixPageFilesWithFourScriptHashes) {
    const PageFileTable& files = context().page_files;
    ASSERT_EQ(files.files.size(), 6U);
    // Each path must find its own entry by address, so two entries sharing a path would fail: find
    // returns only one of them.
    for (const PageFile& file : files.files) EXPECT_EQ(files.find(file.path), &file) << file.path;
    EXPECT_NE(files.find("/index.html"), nullptr);
    ASSERT_EQ(files.script_hashes.size(), 4U);
    for (std::string_view hash : files.script_hashes) {
        // 53 = 2 quotes + 7 for "sha256-" + 44 Base64 characters, which is the length of a 32-byte
        // SHA-256 digest.
        EXPECT_EQ(hash.size(), 53U);
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("'"));
    }
}

TEST(GeneratedContext, CarriesTheGrantTables) {
    const Grants& grants = context().grants;
    EXPECT_EQ(grants.allowed_commands.size(), 137U);
    std::size_t entries = 0;
    // Each row holds the entries for one command name, so the sum counts all 281 entries across
    // the 137 names.
    for (const auto& [name, row] : grants.allowed_commands) entries += row.size();
    EXPECT_EQ(entries, 281U);
    EXPECT_TRUE(grants.denied_commands.empty());
    EXPECT_FALSE(grants.application_grants);
}

}  // namespace
}  // namespace bw
