/*
 * Tests ota_native_version. The command answers the package version from the application context
 * in its text form, keeping any prerelease and build parts, and it ignores whatever payload the
 * call carries.
 */
#include <gtest/gtest.h>

#include "app_context/app_context.h"
#include "ota_test_support.h"
#include "ota_updater/ota_commands.h"

namespace bw::ota_updater {
namespace {

using test_support::call_command;
using test_support::describe;
using test_support::resolved;

TEST(OtaNativeVersion, AnswersTheProductVersionAsText) {
    // The last patch number is the largest 64-bit unsigned value, so its text must come back
    // unchanged, without overflow.
    const char* versions[] = {"1.15.0", "2.0.0-rc.1+7", "2.0.0+7", "2.0.0-rc.1", "10.0.18446744073709551615"};
    for (const char* text : versions) {
        SCOPED_TRACE(text);
        AppContext app{};
        auto version = SemanticVersion::parse(text);
        ASSERT_TRUE(version.ok());
        app.package.version = *version;
        EXPECT_EQ(describe(call_command(ota_native_version, "ota_native_version", Json::object(), app)),
                  resolved(text));
    }
}

TEST(OtaNativeVersion, IgnoresWhateverArgumentsCome) {
    AppContext app{};
    // Only major and minor are set; the value-initialised patch stays 0, which gives 1.15.0.
    app.package.version.major = 1;
    app.package.version.minor = 15;
    const ipc::Payload payloads[] = {Json::object(), Json{{"path", 5}}, Json(nullptr), Json::array(), Bytes{1}};
    for (const ipc::Payload& payload : payloads) {
        EXPECT_EQ(describe(call_command(ota_native_version, "ota_native_version", payload, app)), resolved("1.15.0"));
    }
}

}  // namespace
}  // namespace bw::ota_updater
