#include "facilities/shell/shell_facility.h"

#include <gtest/gtest.h>

#include "../recorded_call.h"
#include "../../support/temp_folder.h"
#include "app_context/app_context.h"

namespace bw {
namespace {

AppContext context_with_shell_settings(Json settings) {
    AppContext context{};
    context.config.facility_settings["shell"] = std::move(settings);
    return context;
}

std::unique_ptr<Facility> shell_facility(Json settings) {
    auto facility = make_shell_facility();
    EXPECT_TRUE(facility->initialise(context_with_shell_settings(std::move(settings))));
    return facility;
}

std::string refusal(Facility& facility, Json args) {
    testing::RecordedCall recorded("shell.open", std::move(args));
    EXPECT_TRUE(facility.handle("open", recorded.call));
    const std::string* error = recorded.error();
    return error != nullptr ? *error : "answered without a refusal";
}

TEST(ShellFacility, OpensOnlyExistingLocalFolders) {
    const test::TempFolder folder;
    const auto file = folder.write("scan.pdf", "x").string();
    const auto missing = (folder / "missing").string();
    const std::string with_nul = folder.path().string() + std::string(1, '\0') + "x";
    auto facility = shell_facility({{"open", true}});

    const std::pair<Json, std::string> cases[] = {
        {{{"path", "inbox"}}, "only an absolute local folder path can be opened: inbox"},
        {{{"path", ""}}, "only an absolute local folder path can be opened: "},
        {{{"path", "https://example.com/x"}},
         "only an absolute local folder path can be opened: https://example.com/x"},
        {{{"path", "file:///tmp"}}, "only an absolute local folder path can be opened: file:///tmp"},
        {{{"path", with_nul}}, "only an absolute local folder path can be opened: " + with_nul},
        {{{"path", missing}}, "no such folder: " + missing},
        {{{"path", file}}, "no such folder: " + file},
        {{{"path", folder.path().string()}, {"with", "xdg-open"}},
         "opening with a chosen program is not allowed"},
        {Json::object(),
         "invalid args `path` for command `shell.open`: command shell.open missing "
         "required key path"},
    };
    for (const auto& [args, text] : cases) EXPECT_EQ(refusal(*facility, args), text) << args;
}

TEST(ShellFacility, RefusesEveryOpenUnlessTheSettingAllowsIt) {
    const test::TempFolder folder;
    for (const Json& settings : {Json{{"open", false}}, Json::object()}) {
        EXPECT_EQ(refusal(*shell_facility(settings), {{"path", folder.path().string()}}),
                  "opening paths is not allowed by the shell facility's settings")
            << settings;
    }
}

TEST(ShellFacility, RejectsAnOpenSettingThatIsNotTrueOrFalse) {
    auto initialised =
        make_shell_facility()->initialise(context_with_shell_settings({{"open", "^https://"}}));
    ASSERT_FALSE(initialised);
    EXPECT_EQ(initialised.error().message, "the shell facility's `open` setting must be true or false");
}

TEST(ShellFacility, KnowsNoOperationBesidesOpen) {
    auto facility = shell_facility({{"open", true}});
    for (const char* operation : {"execute", "spawn", "kill", "stdin_write"}) {
        testing::RecordedCall recorded(std::string("shell.") + operation, Json::object());
        EXPECT_FALSE(facility->handle(operation, recorded.call)) << operation;
    }
}

}  // namespace
}  // namespace bw
